#pragma once

namespace ruvo {

// Only the 26 letters change, whatever the locale.
template <typename Char>
constexpr Char toupper_ascii(Char character) {
    return character >= 'a' && character <= 'z' ? static_cast<Char>(character - 'a' + 'A') : character;
}

template <typename Char>
constexpr Char tolower_ascii(Char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<Char>(character - 'A' + 'a') : character;
}

// 0 to 15 for a hexadecimal digit of either case, -1 for any other character.
constexpr int hex_digit_value(char character) {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    const char letter = toupper_ascii(character);
    return letter >= 'A' && letter <= 'F' ? letter - 'A' + 10 : -1;
}

}  // namespace ruvo
