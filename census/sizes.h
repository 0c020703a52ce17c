// The fixed sizes of the census: positions in a word, symbols, words.

#ifndef CENSUS_SIZES_H
#define CENSUS_SIZES_H

#include <cstdint>

// Every word has six positions over the symbols 0 to 5: 6 to the 6th power words.
constexpr std::int32_t WORD_LENGTH = 6;
constexpr std::int32_t ALPHABET_SIZE = 6;
constexpr std::int32_t WORD_COUNT = 46656;

#endif
