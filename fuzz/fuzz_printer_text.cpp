// The printer encoders and command builders, with the property that keeps a
// print job whole: service text (any UTF-8: control characters, quotes, line
// breaks) put through the builders' text paths never reaches the printer as
// a control byte inside the text, and never breaks a TSPL command line.
//
// Input: the first byte picks the paper and encoding; the rest is service
// text, split at its first NUL into a key and a value.

#include "fuzz_check.h"

#include "print/gbk_encoder.h"
#include "print/print_templates.h"
#include "print/printer_commands.h"
#include "print/printer_text_encoder.h"

namespace {

bool isControl(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == 0x7F;
}

bool hasControl(const QByteArray& bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(), isControl);
}

// The printed text of one ESC/POS line: the bytes between the commands before
// it and its own line feed.
void checkEscPosLine(EscPosBuilder& builder, const QString& text, bool asKeyValue, const QString& value) {
    const qsizetype before = builder.build().size();
    if (asKeyValue)
        builder.kv(text, value);
    else
        builder.line(text);
    const QByteArray added = builder.build().mid(before);
    // One or two lines, each printed text then exactly one line feed.
    FUZZ_CHECK(added.endsWith('\n'));
    const QList<QByteArray> lines = added.chopped(1).split('\n');
    FUZZ_CHECK(lines.size() == 1 || (asKeyValue && lines.size() == 2));
    for (const QByteArray& line : lines) {
        FUZZ_CHECK(!hasControl(line));
        // Cut to the paper: never more columns than the line has (a GBK
        // character is two bytes for two columns, UTF-8 at most four bytes for two).
        FUZZ_CHECK(line.size() <= 2 * builder.charsPerLine());
    }
}

// Every command line of a label: no line breaks inside (they separate the
// commands), and quoted strings that open and close on the line.
void checkTsplLabel(const QByteArray& label, int expectedLines) {
    FUZZ_CHECK(label.endsWith("\r\n"));
    const QList<QByteArray> lines = label.chopped(2).split('\n');
    FUZZ_CHECK(lines.size() == expectedLines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (i + 1 < lines.size()) {
            FUZZ_CHECK(line.endsWith('\r'));
            line.chop(1);
        }
        FUZZ_CHECK(!hasControl(line));
        FUZZ_CHECK(line.count('"') % 2 == 0);
    }
}

void checkTsplText(const QString& content) {
    TsplBuilder label(40, 30);
    label.init().text(content, 10, 10).barcode(content, 10, 50, 40).barcode(content, 10, 120, 40, false);
    const QByteArray built = label.build();
    checkTsplLabel(built, int(label.lines.size()));
    // The content's strings are the fields the builder quotes: TEXT has two,
    // BARCODE two, so each line has exactly four quotes.
    const QList<QByteArray> lines = built.split('\n');
    for (qsizetype i = label.lines.size() - 3; i < label.lines.size(); ++i)
        FUZZ_CHECK(lines.at(i).count('"') == 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const std::string_view input = inputView(data + 1, size - 1);
    const std::size_t split = input.find('\0');
    const std::string_view keyBytes = input.substr(0, split);
    const std::string_view valueBytes =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const QString key = QString::fromUtf8(keyBytes.data(), qsizetype(keyBytes.size()));
    const QString value = QString::fromUtf8(valueBytes.data(), qsizetype(valueBytes.size()));

    PrinterTextEncoder::useUtf8 = (mode & 1) != 0;
    const PaperSize paper = (mode & 2) != 0 ? PaperSize::mm80 : PaperSize::mm58;

    // The encoders alone: GBK never fails and never turns text into more than
    // two bytes a UTF-16 unit; ASCII text passes through unchanged.
    const QByteArray gbk = GbkEncoder::encode(key);
    FUZZ_CHECK(gbk.size() <= 2 * key.size());
    const QByteArray encoded = PrinterTextEncoder::encode(key);
    if (std::all_of(key.cbegin(), key.cend(), [](QChar unit) { return unit.unicode() <= 0x7F; }))
        FUZZ_CHECK(encoded == key.toLatin1());

    EscPosBuilder receipt(charsPerLine(paper));
    receipt.init().align(PrintAlign::center).bold(true).size(2, 2);
    checkEscPosLine(receipt, key, false, {});
    receipt.bold(false).size().align(PrintAlign::left);
    checkEscPosLine(receipt, key, true, value);
    checkEscPosLine(receipt, value, false, {});
    if (!key.isEmpty() && key.size() <= 4) {
        const qsizetype before = receipt.build().size();
        receipt.divider(key);
        const QByteArray added = receipt.build().mid(before);
        FUZZ_CHECK(added.endsWith('\n') && !hasControl(added.chopped(1)));
    }
    receipt.feed().cut();

    checkTsplText(key);
    checkTsplText(value);
    checkTsplLabel(PrintTemplates::locationLabel(key, value), 11);
    const QString clipped = PrintTemplates::clipText(value);
    FUZZ_CHECK(clipped.size() <= 18);
    FUZZ_CHECK(clipped.isEmpty() || !clipped.back().isHighSurrogate() || value.size() <= 18);
    return 0;
}
