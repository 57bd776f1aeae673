/*
 * Converts floats to text and integers and text to floats, with a defined result for infinite,
 * undefined or out-of-range input.
 */
#include "pdfwriter/PdfNumber.h"

#include <charconv>
#include <cmath>
#include <limits>

std::string ipf_TwoDecimals(float value) {
    double number = static_cast<double>(value);
    // Infinite or undefined values have no form in the file; they come from
    // a caller's division by zero and are drawn at the origin instead.
    if (!std::isfinite(number)) {
        number = 0;
    }
    // The largest float, about 3.4e38, takes 39 digits, a sign, a dot and two decimals, so the
    // conversion always fits.
    char buffer[400];
    std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, 2);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    // A small negative such as -0.001 rounds to "-0.00" and loses its sign here.
    if (text == "-0.00") {
        text.remove_prefix(1);
    }
    return std::string(text);
}

int64_t ipf_Rounded(float value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // Just below the int64_t maximum of about 9.22e18, so the casts stay defined.
    constexpr float limit = 9.0e18f;
    if (value >= limit) {
        return static_cast<int64_t>(limit);
    }
    if (value <= -limit) {
        return -static_cast<int64_t>(limit);
    }
    return static_cast<int64_t>(std::nearbyint(value));
}

float ipf_ParseNumber(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return 0;
    }
    text.remove_prefix(start);
    // std::from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    float value = 0;
    std::from_chars_result result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc() || !std::isfinite(value)) {
        return 0;
    }
    return value;
}
