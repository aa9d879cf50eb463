/*
 * Computes and verifies GS1 check digits, with the code builders and the validity test sharing one
 * weighted sum.
 */
#include "barcode.h"

#include <stdexcept>

char Barcode::checkDigit(const std::string& digits) {
    int sum = 0;
    int weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it < '0' || *it > '9')
            throw std::invalid_argument("not a digit string: " + digits);
        sum += (*it - '0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    // The outer remainder turns 10 into 0: "55" sums to 15 + 5 = 20 and gives '0', while "73" sums
    // to 9 + 7 = 16 and gives '4'.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string Barcode::ean13(const std::string& twelveDigits) {
    if (twelveDigits.size() != 12)
        throw std::invalid_argument("EAN-13 needs 12 data digits");
    return twelveDigits + checkDigit(twelveDigits);
}

// The EAN's own check digit is dropped, as the added indicator changes the sum.
std::string Barcode::gtin14(char indicator, const std::string& ean13) {
    const std::string data = std::string(1, indicator) + ean13.substr(0, 12);
    return data + checkDigit(data);
}

bool Barcode::isValid(const std::string& code) {
    if (code.size() < 8)
        return false;
    // checkDigit throws on a non-digit, so this loop keeps the answer a plain false.
    for (const char c : code)
        if (c < '0' || c > '9')
            return false;
    return checkDigit(code.substr(0, code.size() - 1)) == code.back();
}
