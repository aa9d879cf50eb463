/*
 * Answers preference reads from an in-memory map and sends each change to the host service. load
 * fills the map from one "getAll" call, and set and remove alter it before their request goes out.
 * Both ways in pass through storedForm, so the getters meet only text or a list of texts. The
 * secure calls skip the map and go straight to the service. Requests run in free coroutines that
 * own copies of their data and do not need the Preferences object.
 */
#include "platform/preferences.h"

#include "platform/channel_call.h"

#include <engine/messenger.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
const QString kChannel = u"tallyport/preferences"_s;

// Sends one request and tells whether it succeeded. Takes copies only, so
// the store may be gone before the answer.
QCoro::Task<engine::MethodReply> send(QPointer<engine::Messenger> messenger, QString method,
                                      QVariantMap arguments) {
    // The pointer is null once the messenger is destroyed; callers then get an ordinary error
    // reply and need no check of their own.
    if (!messenger)
        co_return engine::MethodReply::failure(u"notImplemented"_s, u"The preference service is gone"_s);
    co_return co_await callChannel(*messenger, kChannel, method, arguments);
}

// Reduces the reply to success or failure; the error's code and message are dropped.
QCoro::Task<bool> succeeded(QPointer<engine::Messenger> messenger, QString method, QVariantMap arguments) {
    const engine::MethodReply reply = co_await send(messenger, method, arguments);
    co_return !reply.isError();
}

QCoro::Task<std::optional<QString>> readSecret(QPointer<engine::Messenger> messenger, QString key) {
    // Built before the co_await: GCC 12 miscompiles initializer lists inside one.
    QVariantMap arguments;
    arguments.insert(u"key"_s, key);
    const engine::MethodReply reply = co_await send(messenger, u"secureRead"_s, arguments);
    // A failed call and an answer that is not text both give std::nullopt, so the caller cannot
    // tell them apart. An empty text is a value and is returned.
    if (reply.isError() || reply.value().typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return reply.value().toString();
}

// Accepts only 0 to 9, not the digits of other scripts. Empty text is refused, which makes getInt
// reject a lone "-".
bool isDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}
} // namespace

// The messenger is used again after the wait, so it must outlive the load.
QCoro::Task<std::unique_ptr<Preferences>> Preferences::load(engine::Messenger& messenger) {
    const engine::MethodReply reply = co_await callChannel(messenger, kChannel, u"getAll"_s);
    QVariantMap values;
    if (!reply.isError()) {
        const QVariantMap all = reply.value().toMap();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            values.insert(it.key(), storedForm(it.value()));
    }
    // The constructor is private, so std::make_unique could not call it.
    co_return std::unique_ptr<Preferences>(new Preferences(messenger, std::move(values)));
}

Preferences::Preferences(engine::Messenger& messenger, QVariantMap values)
    : m_messenger(&messenger)
    , m_values(std::move(values)) {}

// Examples: true becomes "true", 42 becomes "42", a list holding only "a" becomes the text "a",
// and a list of two stays a list. Applying it to its own result changes nothing, so values from
// the file and values just set can both go through it.
QVariant Preferences::storedForm(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return value;
    case QMetaType::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QStringList list = value.toStringList();
        if (list.size() == 1)
            return list.first();
        return list;
    }
    case QMetaType::UnknownType:
        // The file's way of writing an empty list.
        return QStringList{};
    // Other types, such as a double, are kept as their text; a type without a text conversion
    // becomes an empty text.
    default:
        return value.toString();
    }
}

std::optional<QString> Preferences::getString(const QString& key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<int> Preferences::getInt(const QString& key) const {
    const std::optional<QString> text = getString(key);
    if (!text)
        return std::nullopt;
    // For "-5" this is "5", while toInt below still parses the whole text with its sign.
    const QStringView digits = text->startsWith(u'-') ? QStringView(*text).mid(1) : QStringView(*text);
    bool ok = false;
    const int number = text->toInt(&ok);
    // toInt alone would also take "+5" or text with spaces around it, which the digit check
    // refuses. A number beyond int, such as 2147483648, fails through ok.
    if (!ok || !isDigits(digits))
        return std::nullopt;
    return number;
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const std::optional<QString> text = getString(key);
    // A missing key compares unequal to both texts and so falls through to std::nullopt.
    if (text == u"true"_s)
        return true;
    if (text == u"false"_s)
        return false;
    return std::nullopt;
}

// Only a missing key gives std::nullopt. Any single text reads as a list of one, so a 42 written
// by setInt comes back here as the list with "42".
std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    if (it->typeId() == QMetaType::QStringList)
        return it->toStringList();
    // A list of one entry comes back from the file as plain text.
    return QStringList{it->toString()};
}

bool Preferences::containsKey(const QString& key) const {
    return m_values.contains(key);
}

QCoro::Task<bool> Preferences::setString(const QString& key, const QString& value) {
    return set(u"setString"_s, key, value);
}

QCoro::Task<bool> Preferences::setInt(const QString& key, int value) {
    return set(u"setInt"_s, key, value);
}

QCoro::Task<bool> Preferences::setBool(const QString& key, bool value) {
    return set(u"setBool"_s, key, value);
}

QCoro::Task<bool> Preferences::setStringList(const QString& key, const QStringList& value) {
    return set(u"setStringList"_s, key, value);
}

// The copy loses the key even if the service then fails; a false result means the key may be back
// after the next load.
QCoro::Task<bool> Preferences::remove(const QString& key) {
    m_values.remove(key);
    return succeeded(m_messenger, u"remove"_s, {{u"key"_s, key}});
}

QCoro::Task<bool> Preferences::set(const QString& method, const QString& key, const QVariant& value) {
    // The copy changes now: a read right after an unawaited write sees it.
    m_values.insert(key, storedForm(value));
    // The service gets the value in its own type, not the stored form. This function is no
    // coroutine: the references are copied into the map before it returns, so callers may pass
    // temporaries and need not keep them until the answer.
    return succeeded(m_messenger, method, {{u"key"_s, key}, {u"value"_s, value}});
}

// Secure keys are unknown to containsKey and keys(), as they never pass through m_values.
QCoro::Task<std::optional<QString>> Preferences::secureRead(const QString& key) {
    return readSecret(m_messenger, key);
}

QCoro::Task<bool> Preferences::secureWrite(const QString& key, const QString& value) {
    return succeeded(m_messenger, u"secureWrite"_s, {{u"key"_s, key}, {u"value"_s, value}});
}

QCoro::Task<bool> Preferences::secureDelete(const QString& key) {
    return succeeded(m_messenger, u"secureDelete"_s, {{u"key"_s, key}});
}

} // namespace platform
