/*
 * Answers the calls of one channel by keeping preferences in QSettings and passing secrets to a
 * SecureStore. Calls enter through handle(), which checks the method name and, except for getAll,
 * the key before anything is read or written. Preference calls are answered before it returns;
 * secret calls hand their reply on to the store. The constructor settles paths and file rights
 * before it sets the handler, so no call meets a half-built object. No QSettings object is kept
 * between calls.
 */
#include "preferences_plugin.h"

#include "plugins/common/private_files.h"
#include "secure_store.h"
#include "system_keyring.h"

#include <engine/messenger.h>
#include <engine/plugin_registry.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
const QString kChannel = u"tallyport/preferences"_s;
const QString kOrganization = u"Tallyport"_s;
const QString kApplication = u"Tallyport"_s;
const QString kBadArguments = u"badArguments"_s;
const QString kWriteFailed = u"writeFailed"_s;

engine::MethodReply badArguments(const QString& message) {
    return engine::MethodReply::failure(kBadArguments, message);
}

// Keys live at the top level of the file: a slash would make a group, and
// an empty key would address the whole file.
std::optional<QString> keyArgument(const QVariantMap& arguments) {
    const QVariant key = arguments.value(u"key"_s);
    // The type is checked rather than converted, so the number 5 is refused instead of becoming
    // the key "5". A missing key gives an invalid variant and is refused here too.
    if (key.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = key.toString();
    // On Windows QSettings treats a backslash like a slash, so it would make a group as well.
    if (text.isEmpty() || text.contains(u'/') || text.contains(u'\\'))
        return std::nullopt;
    return text;
}

// Accepts a value only in the kind the method names and returns nothing otherwise. Text is not
// converted to a number or a truth value: setInt refuses "5", and setBool refuses 1.
std::optional<QVariant> typedValue(const QString& method, const QVariant& value) {
    if (method == u"setString"_s)
        return value.typeId() == QMetaType::QString ? std::optional<QVariant>(value) : std::nullopt;
    if (method == u"setBool"_s)
        return value.typeId() == QMetaType::Bool ? std::optional<QVariant>(value) : std::nullopt;
    if (method == u"setInt"_s) {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort: {
            bool ok = false;
            const qlonglong number = value.toLongLong(&ok);
            if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max() ||
                (value.typeId() == QMetaType::ULongLong && value.toULongLong() > qulonglong(number)))
                return std::nullopt;
            // Whatever integer width the caller sent, an int is stored. A long long of 2147483648,
            // one past the largest int, has been refused above.
            return QVariant(int(number));
        }
        default:
            return std::nullopt;
        }
    }
    // setStringList
    if (value.typeId() == QMetaType::QStringList)
        return value;
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    const QVariantList items = value.toList();
    // One element that is not text refuses the whole list. An empty list passes and gives an empty
    // QStringList.
    for (const QVariant& item : items) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        list.append(item.toString());
    }
    return QVariant(list);
}

// What the file gives back, as one of the contract's kinds.
QVariant answerValue(const QVariant& stored) {
    // The kind can differ from the one stored: an INI file keeps a 5 from setInt as plain text, so
    // after a fresh load it is answered as the string "5".
    switch (stored.typeId()) {
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::Bool:
    case QMetaType::Int:
        return stored;
    case QMetaType::UnknownType:
        // How the file writes an empty list.
        return QStringList{};
    case QMetaType::QVariantList:
        return stored.toStringList();
    case QMetaType::QByteArray:
        return QString::fromUtf8(stored.toByteArray());
    default:
        return stored.toString();
    }
}
} // namespace

void PreferencesPlugin::registerWith(engine::PluginRegistrar* registrar) {
    // The registrar's owner becomes the QObject parent and deletes the plugin, so the pointer is
    // not kept here.
    new PreferencesPlugin(registrar->messenger(), registrar->owner());
}

PreferencesPlugin::PreferencesPlugin(engine::Messenger& messenger, QObject* parent,
                                     std::chrono::milliseconds keyringTimeout,
                                     std::unique_ptr<Keyring> keyring)
    : QObject(parent) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The file QSettings(organisation, application) would use, looked up
    // afresh: QSettings itself keeps the first home folder it saw for the
    // life of the process.
    m_settingsPath = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                         .filePath(kOrganization + u'/' + kApplication + u".conf"_s);
    m_ownsFileRights = true;
    // The file holds the user's profile: it and its folder are the user's
    // alone, also when an earlier build left them wider. QSettings replaces
    // the file keeping the rights it finds, so a file created here first
    // never shows wider rights.
    private_files::ensureFolder(QFileInfo(m_settingsPath).absolutePath());
    // Comes after the folder, because ensureFile() does not create missing parents.
    private_files::ensureFile(m_settingsPath);
#else
    // Here the platform chooses the place, so the path is only asked for and m_ownsFileRights
    // stays false.
    m_settingsPath = openSettings()->fileName();
#endif
    if (!keyring)
        keyring = std::make_unique<SystemKeyring>();
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    private_files::ensureFolder(dataFolder);
    const QString secretFile = QDir(dataFolder).filePath(u"secrets.json"_s);
    // Narrows a secret file that is already there before the store gets its path; where there is
    // none, none is created.
    private_files::narrowFile(secretFile);
    m_secureStore = new SecureStore(std::move(keyring), secretFile, keyringTimeout, this);

    // The handler holds a QPointer, so a call that comes after this object is gone is answered
    // with a failure instead of reaching a deleted plugin.
    messenger.setMethodHandler(kChannel, [self = QPointer<PreferencesPlugin>(this)](const QString& method,
                                                                                    const QVariant& arguments,
                                                                                    engine::ReplyFn reply) {
        if (!self) {
            reply(engine::MethodReply::failure(kWriteFailed, u"The preference service has stopped"_s));
            return;
        }
        self->handle(method, arguments, reply);
    });
}

PreferencesPlugin::~PreferencesPlugin() = default;

QString PreferencesPlugin::secretFilePath() const {
    return m_secureStore->filePath();
}

void PreferencesPlugin::handle(const QString& method, const QVariant& arguments,
                               const engine::ReplyFn& reply) {
    // Arguments that cannot become a map turn into an empty one: getAll still works, and the keyed
    // methods fail on the missing key.
    const QVariantMap args = arguments.toMap();
    if (method == u"getAll"_s) {
        reply(getAll());
        return;
    }
    // A method added here needs its own branch below as well. Without one it would end in store(),
    // where typedValue() takes every name it does not test for as setStringList.
    static const QStringList kKeyedMethods{u"setString"_s,     u"setInt"_s,      u"setBool"_s,
                                           u"setStringList"_s, u"remove"_s,      u"secureRead"_s,
                                           u"secureWrite"_s,   u"secureDelete"_s};
    // Tested before the key, so an unknown method is answered as not implemented even when its
    // arguments are wrong too.
    if (!kKeyedMethods.contains(method)) {
        reply(engine::MethodReply::failure(QString::fromLatin1(engine::kNotImplemented), method));
        return;
    }
    const auto key = keyArgument(args);
    if (!key) {
        reply(badArguments(u"%1 needs a key: non-empty text without '/' or '\\'"_s.arg(method)));
        return;
    }

    if (method == u"remove"_s) {
        reply(remove(*key));
    } else if (method == u"secureRead"_s) {
        // The reply goes along with the request, because a keyring answers later, when this call
        // has already returned.
        m_secureStore->read(*key, reply);
    } else if (method == u"secureDelete"_s) {
        m_secureStore->remove(*key, reply);
    } else if (method == u"secureWrite"_s) {
        const QVariant secret = args.value(u"value"_s);
        if (secret.typeId() != QMetaType::QString) {
            reply(badArguments(u"secureWrite needs a text value"_s));
            return;
        }
        m_secureStore->write(*key, secret.toString(), reply);
    } else {
        reply(store(method, *key, args.value(u"value"_s)));
    }
}

std::unique_ptr<QSettings> PreferencesPlugin::openSettings() const {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The same path whose rights the constructor and keepFilePrivate() look after, so both always
    // concern one file.
    return std::make_unique<QSettings>(m_settingsPath, QSettings::IniFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kOrganization,
                                       kApplication);
#endif
}

engine::MethodReply PreferencesPlugin::getAll() const {
    const auto settings = openSettings();
    QVariantMap all;
    // allKeys() also lists keys inside groups, as "group/name". Should the file hold such keys,
    // they are answered here although keyArgument() would refuse them.
    const QStringList keys = settings->allKeys();
    for (const QString& key : keys)
        all.insert(key, answerValue(settings->value(key)));
    return engine::MethodReply::success(all);
}

engine::MethodReply PreferencesPlugin::store(const QString& method, const QString& key,
                                             const QVariant& value) {
    const auto typed = typedValue(method, value);
    // Checked before the file is touched, so a refused value leaves the stored one as it was.
    if (!typed)
        return badArguments(
            u"%1 got a value of type %2"_s.arg(method, QString::fromLatin1(value.typeName())));
    keepFilePrivate();
    // A fresh QSettings per write, so its status tells about this write only.
    const auto settings = openSettings();
    settings->setValue(key, *typed);
    // setValue() changes only what is in memory. sync() writes it out now, so the status read next
    // covers the write itself and not just the change.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        return engine::MethodReply::failure(kWriteFailed, u"Could not write %1"_s.arg(settings->fileName()));
    return engine::MethodReply::success(true);
}

engine::MethodReply PreferencesPlugin::remove(const QString& key) {
    // A removal rewrites the file just as a store does, so it needs the same preparation.
    keepFilePrivate();
    const auto settings = openSettings();
    // Takes away anything grouped below the key as well. A key that is not there is no error, so
    // the answer is true then too.
    settings->remove(key);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        return engine::MethodReply::failure(kWriteFailed, u"Could not write %1"_s.arg(settings->fileName()));
    return engine::MethodReply::success(true);
}

void PreferencesPlugin::keepFilePrivate() const {
    // Removed while we ran (by hand, by a clean-up): made again owner-only
    // before QSettings writes it with the default rights.
    if (m_ownsFileRights)
        private_files::ensureFile(m_settingsPath);
}
