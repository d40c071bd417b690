#include "imaging/image.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv::imaging {

namespace {

// For each output position along one axis: the first source position it reads, how many it reads,
// and their weights (summing to 1), stored one after the other.
struct AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<std::size_t> start;
    std::vector<double> weights;

    void add(std::uint32_t first_source, const std::vector<double>& row_weights) {
        double sum = 0.0;
        for (const double w : row_weights) {
            sum += w;
        }
        first.push_back(first_source);
        count.push_back(static_cast<std::uint32_t>(row_weights.size()));
        start.push_back(weights.size());
        for (const double w : row_weights) {
            weights.push_back(sum != 0.0 ? w / sum : 0.0);
        }
    }
};

// Each output pixel covers [i·scale, (i+1)·scale) of the source; a source pixel weighs the length
// it shares with that span.
AxisWeights box_weights(std::uint32_t source, std::uint32_t target) {
    AxisWeights axis;
    const double scale = static_cast<double>(source) / static_cast<double>(target);
    std::vector<double> row;
    for (std::uint32_t i = 0; i < target; ++i) {
        const double begin = static_cast<double>(i) * scale;
        const double end = std::min(static_cast<double>(i + 1) * scale, static_cast<double>(source));
        const auto first = std::min(static_cast<std::uint32_t>(std::floor(begin)), source - 1);
        const auto last = std::clamp(static_cast<std::uint32_t>(std::ceil(end)), first + 1, source);
        row.clear();
        for (std::uint32_t k = first; k < last; ++k) {
            const double covered =
                std::min(end, static_cast<double>(k) + 1.0) - std::max(begin, static_cast<double>(k));
            row.push_back(std::max(covered, 0.0));
        }
        axis.add(first, row);
    }
    return axis;
}

double sinc(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    const double a = std::numbers::pi * x;
    return std::sin(a) / a;
}

double lanczos3(double x) { return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }

// The kernel is centred on the output pixel's centre in source coordinates; when reducing it is
// widened by the reduction factor so that it averages every source pixel it passes over.
// `begin` and `span` place the stretch of the source (in source pixels, possibly fractional) that
// the target covers; pixels beyond it but inside the source still feed the kernel at its edges.
AxisWeights lanczos_weights(std::uint32_t source, double begin, double span, std::uint32_t target) {
    AxisWeights axis;
    const double scale = span / static_cast<double>(target);
    const double stretch = std::max(scale, 1.0);
    const double support = 3.0 * stretch;
    std::vector<double> row;
    for (std::uint32_t i = 0; i < target; ++i) {
        const double centre = begin + (static_cast<double>(i) + 0.5) * scale;
        const double low = std::max(std::floor(centre - support + 0.5), 0.0);
        const double high = std::min(std::floor(centre + support + 0.5), static_cast<double>(source));
        auto first = static_cast<std::uint32_t>(std::min(low, static_cast<double>(source - 1)));
        auto last = static_cast<std::uint32_t>(std::max(high, 0.0));
        if (last <= first) {
            first = std::min(first, source - 1);
            last = first + 1;
        }
        row.clear();
        for (std::uint32_t k = first; k < last; ++k) {
            row.push_back(lanczos3((static_cast<double>(k) + 0.5 - centre) / stretch));
        }
        axis.add(first, row);
    }
    return axis;
}

// Separable: for each output row, the source rows it reads are first mixed into one row of sums
// (a pass over contiguous samples), which is then filtered along x. Only one row of sums is held.
// Only the columns that the x weights read are mixed, so resampling a small part of a large
// picture costs that part, not the picture's width.
RgbImage resample(const RgbImage& source, ImageSize size, const AxisWeights& along_x, const AxisWeights& along_y) {
    RgbImage out{size.width, size.height, std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 3)};
    const std::uint32_t left = std::ranges::min(along_x.first);
    std::uint32_t right = left;
    for (std::size_t x = 0; x < along_x.first.size(); ++x) {
        right = std::max(right, along_x.first[x] + along_x.count[x]);
    }
    const std::size_t source_samples = std::size_t{right - left} * 3;
    std::vector<double> mixed(source_samples);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        std::fill(mixed.begin(), mixed.end(), 0.0);
        const double* wy = along_y.weights.data() + along_y.start[y];
        for (std::uint32_t k = 0; k < along_y.count[y]; ++k) {
            const std::uint8_t* row = source.rgb.data() + source.offset(left, along_y.first[y] + k);
            const double weight = wy[k];
            for (std::size_t i = 0; i < source_samples; ++i) {
                mixed[i] += weight * row[i];
            }
        }
        std::uint8_t* line = out.rgb.data() + out.offset(0, y);
        for (std::uint32_t x = 0; x < size.width; ++x) {
            const double* wx = along_x.weights.data() + along_x.start[x];
            const double* pixel = mixed.data() + std::size_t{along_x.first[x] - left} * 3;
            double r = 0.0;
            double g = 0.0;
            double b = 0.0;
            for (std::uint32_t k = 0; k < along_x.count[x]; ++k, pixel += 3) {
                r += wx[k] * pixel[0];
                g += wx[k] * pixel[1];
                b += wx[k] * pixel[2];
            }
            line[std::size_t{x} * 3] = nearest_byte(r);
            line[std::size_t{x} * 3 + 1] = nearest_byte(g);
            line[std::size_t{x} * 3 + 2] = nearest_byte(b);
        }
    }
    return out;
}

}  // namespace

ImageSize fit_within_box(std::uint32_t width, std::uint32_t height, std::uint32_t box) noexcept {
    const double w = width;
    const double h = height;
    const double scale = std::min(box / w, box / h);
    const auto side = [scale](double length) {
        return static_cast<std::uint32_t>(std::max(std::round(length * scale), 1.0));
    };
    return {side(w), side(h)};
}

ImageSize reduced_to_fit(ImageSize size, std::uint32_t box) noexcept {
    if (size.width <= box && size.height <= box) {
        return size;
    }
    return fit_within_box(size.width, size.height, box);
}

RgbImage resize_box(const RgbImage& source, ImageSize size) {
    return resample(source, size, box_weights(source.width, size.width), box_weights(source.height, size.height));
}

RgbImage reduce_to_fit(const RgbImage& source, std::uint32_t box) {
    return resize_box(source, fit_within_box(source.width, source.height, box));
}

RgbImage resize_lanczos3(const RgbImage& source, ImageSize size) {
    return resize_lanczos3(
        source, SourceRegion{0.0, 0.0, static_cast<double>(source.width), static_cast<double>(source.height)}, size);
}

RgbImage resize_lanczos3(const RgbImage& source, const SourceRegion& region, ImageSize size) {
    return resample(source, size, lanczos_weights(source.width, region.x, region.width, size.width),
                    lanczos_weights(source.height, region.y, region.height, size.height));
}

GreyImage to_grey(const RgbImage& source) {
    GreyImage out{source.width, source.height, std::vector<std::uint8_t>(source.pixel_count())};
    const std::uint8_t* pixel = source.rgb.data();
    for (std::uint8_t& value : out.grey) {
        value = nearest_byte(0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2]);
        pixel += 3;
    }
    return out;
}

}  // namespace zv::imaging
