#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The number forms of the file. None of them depends on the C locale.

// A length with exactly two digits after a dot; zero is always "0.00".
std::string ipf_TwoDecimals(float value);

// A float rounded to the nearest integer, ties to even.
int64_t ipf_Rounded(float value);

// A decimal number read from the start of text (after blanks); 0 when the
// text does not begin with one.
float ipf_ParseNumber(std::string_view text);
