#include <cstdio>

int main() {
    std::puts("Zorvell");
    return 0;
}
