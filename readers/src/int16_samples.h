// Integer samples given as int16 values (ReadOptions::int16): decoded
// straight into Trace::int16Samples, which is filled once, without zeros
// first, where every sample is an int16 value.
#ifndef CALFIRST_READERS_INT16_SAMPLES_H
#define CALFIRST_READERS_INT16_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

namespace calfirst_readers {

// Sample i as get(i) gives it, as a vector takes its values in.
template <typename Get>
class SampleIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::int16_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::int16_t*;
    using reference = std::int16_t;

    SampleIterator(const Get* get, std::ptrdiff_t i) : get_(get), i_(i) {}
    std::int16_t operator*() const { return static_cast<std::int16_t>((*get_)(static_cast<std::size_t>(i_))); }
    std::int16_t operator[](std::ptrdiff_t n) const { return *(*this + n); }
    SampleIterator& operator++() { return *this += 1; }
    SampleIterator operator++(int) { SampleIterator was = *this; ++*this; return was; }
    SampleIterator& operator--() { return *this -= 1; }
    SampleIterator operator--(int) { SampleIterator was = *this; --*this; return was; }
    SampleIterator& operator+=(std::ptrdiff_t n) { i_ += n; return *this; }
    SampleIterator& operator-=(std::ptrdiff_t n) { i_ -= n; return *this; }
    friend SampleIterator operator+(SampleIterator a, std::ptrdiff_t n) { return a += n; }
    friend SampleIterator operator+(std::ptrdiff_t n, SampleIterator a) { return a += n; }
    friend SampleIterator operator-(SampleIterator a, std::ptrdiff_t n) { return a -= n; }
    friend std::ptrdiff_t operator-(const SampleIterator& a, const SampleIterator& b) { return a.i_ - b.i_; }
    friend bool operator==(const SampleIterator& a, const SampleIterator& b) { return a.i_ == b.i_; }
    friend bool operator!=(const SampleIterator& a, const SampleIterator& b) { return a.i_ != b.i_; }
    friend bool operator<(const SampleIterator& a, const SampleIterator& b) { return a.i_ < b.i_; }
    friend bool operator>(const SampleIterator& a, const SampleIterator& b) { return a.i_ > b.i_; }
    friend bool operator<=(const SampleIterator& a, const SampleIterator& b) { return a.i_ <= b.i_; }
    friend bool operator>=(const SampleIterator& a, const SampleIterator& b) { return a.i_ >= b.i_; }

private:
    const Get* get_;
    std::ptrdiff_t i_;
};

// The count samples get(i) gives (whole numbers of any integer type) into
// out; false, leaving out as it was, where one is not an int16 value.
// Each sample is decoded twice where the type is wider than int16: to tell,
// then to fill.
template <typename Get>
bool FillInt16(std::size_t count, const Get& get, std::vector<std::int16_t>& out) {
    using Value = decltype(get(std::size_t{0}));
    static_assert(std::is_integral_v<Value>, "whole numbers only");
    if constexpr (std::numeric_limits<Value>::digits > 15) {
        bool fits = true;
        for (std::size_t i = 0; i < count; ++i) {
            const Value v = get(i);
            if constexpr (std::is_signed_v<Value>) {
                fits = fits & (v >= -32768) & (v <= 32767);
            } else {
                fits = fits & (v <= 32767u);
            }
        }
        if (!fits) return false;
    }
    const auto n = static_cast<std::ptrdiff_t>(count);
    out.assign(SampleIterator<Get>(&get, 0), SampleIterator<Get>(&get, n));
    return true;
}

}  // namespace calfirst_readers

#endif
