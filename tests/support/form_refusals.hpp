#pragma once

// Header only: it fills the inputs of the program's creation forms, which the support library is
// built without.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace zv::test {

// A creation form with one of the fields checked first made wrong, and the text of its refusal.
struct FormRefusal {
    const char* couple;
    const char* date;
    std::string parent;
    const char* error;
};

// Each refusal on a copy of a valid input with its couple, date and parent folder replaced.
template <class Input, class Create>
void expect_form_refusals(const Input& valid, std::initializer_list<FormRefusal> refusals, Create create) {
    for (const FormRefusal& refusal : refusals) {
        Input input = valid;
        input.couple_name = refusal.couple;
        input.event_date = refusal.date;
        input.parent_dir = refusal.parent;
        const auto created = create(input);
        if (created) {
            ADD_FAILURE() << "accepted: " << refusal.couple << " " << refusal.date << " " << refusal.parent;
            continue;
        }
        EXPECT_EQ(created.error(), refusal.error) << refusal.couple << " " << refusal.date;
    }
}

}  // namespace zv::test
