#include "code128.h"

namespace code128 {
namespace {

constexpr int kCodeC = 99;
constexpr int kCodeB = 100;
constexpr int kStartB = 104;
constexpr int kStartC = 105;
constexpr int kStop = 106;

// Bar, space, bar, space, bar, space widths of every symbol value; the stop
// code has a final bar more.
constexpr const char* kPatterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213",  "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122",  "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221",  "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313",  "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321",  "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121",  "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421",  "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114",  "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212",  "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311",  "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

qsizetype digitRun(const QByteArray& data, qsizetype from) {
    qsizetype end = from;
    while (end < data.size() && isDigit(data.at(end)))
        ++end;
    return end - from;
}

} // namespace

QList<int> symbols(const QByteArray& content) {
    QByteArray data;
    for (const char c : content)
        if (c >= 32 && c <= 126)
            data.append(c);

    QList<int> values;
    // Code set C pays off for four digits or more (two at the very end after
    // a switch, but the switch itself costs one): a shorter run stays in B.
    const auto worthC = [&](qsizetype at) {
        const qsizetype run = digitRun(data, at);
        return run >= 4 || (at == 0 && run == data.size() && run >= 2 && run % 2 == 0);
    };
    bool inC = !data.isEmpty() && worthC(0);
    values.append(inC ? kStartC : kStartB);
    qsizetype i = 0;
    while (i < data.size()) {
        if (inC) {
            if (digitRun(data, i) >= 2) {
                values.append((data.at(i) - '0') * 10 + (data.at(i + 1) - '0'));
                i += 2;
                continue;
            }
            values.append(kCodeB);
            inC = false;
        }
        // An odd run goes into C after its first digit, so the pairs line up.
        const qsizetype run = digitRun(data, i);
        if (run >= 4 && (run % 2 == 0 || run >= 5)) {
            if (run % 2 == 1) {
                values.append(data.at(i) - 32);
                ++i;
            }
            values.append(kCodeC);
            inC = true;
            continue;
        }
        values.append(data.at(i) - 32);
        ++i;
    }
    int sum = values.first();
    for (qsizetype position = 1; position < values.size(); ++position)
        sum += values.at(position) * int(position);
    values.append(sum % 103);
    values.append(kStop);
    return values;
}

QList<int> moduleWidths(const QList<int>& values) {
    QList<int> widths;
    for (const int value : values) {
        if (value < 0 || value > kStop)
            continue;
        for (const char* w = kPatterns[value]; *w; ++w)
            widths.append(*w - '0');
    }
    return widths;
}

} // namespace code128
