#pragma once

#include <string>

// GS1 check digits for the demo catalogue's codes.
class Barcode {
public:
    // Check digit for a run of data digits (weights 3,1,3,... from the right).
    static char checkDigit(const std::string& digits);
    // 12 data digits → EAN-13.
    static std::string ean13(const std::string& twelveDigits);
    // A carton code (GTIN-14) for the unit EAN-13: packaging indicator + the
    // EAN's 12 data digits + a new check digit.
    static std::string gtin14(char indicator, const std::string& ean13);
    static bool isValid(const std::string& code);
};
