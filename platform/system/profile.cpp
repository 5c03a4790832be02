/*
 * Reads and writes named settings through one cached QSettings object in INI format. An access
 * locks the process-wide state, lets SettingsOf pick the object for the current path, and has
 * ResolveKey turn section and entry into the spelling already in the file. Changes then go through
 * Sync, which stores them at once and reports failure. The helpers that take a ProfileState or
 * QSettings expect the mutex to be held; it is not recursive, so they must not call functions that
 * lock it.
 */
#include "platform/system/profile.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// An empty company, application or folder stands for a default worked out at each access. settings
// is null before the first access and after a failed Sync.
struct ProfileState {
    std::mutex mutex;
    QString company;
    QString application;
    QString folder;
    std::unique_ptr<QSettings> settings; // for `settingsPath`
    QString settingsPath;
};

ProfileState& State()
{
    static ProfileState state;
    return state;
}

QString ApplicationOf(const ProfileState& state)
{
    return state.application.isEmpty() ? QCoreApplication::applicationName() : state.application;
}

QString FolderOf(const ProfileState& state)
{
    return state.folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                  : state.folder;
}

QString PathOf(const ProfileState& state)
{
    const QString application = ApplicationOf(state);
    // The application is settled first because the default company depends on it: with folder
    // "/tmp/p", application "Chartwise" and no company the path is "/tmp/p/ZQ Soft/Chartwise.ini".
    const QString company = state.company.isEmpty() ? DefaultCompanyKeyFor(application) : state.company;
    return FolderOf(state) + '/' + company + '/' + application + ".ini";
}

// Caller holds the mutex.
QSettings& SettingsOf(ProfileState& state)
{
    const QString path = PathOf(state);
    // Comparing paths here lets the setters change only their texts: the next access notices and
    // opens the other file.
    if (!state.settings || state.settingsPath != path) {
        state.settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        state.settingsPath = path;
    }
    return *state.settings;
}

QString FindIgnoringCase(const QStringList& names, const QString& name)
{
    for (const QString& candidate : names)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    // An unknown name keeps the caller's spelling, which a write then puts into the file.
    return name;
}

// The section's group path with each part spelt as it already stands in the
// file, so that names differing only in case reach the same section.
QString ResolveSection(QSettings& settings, const QString& section)
{
    // Repeated or outer separators vanish: "\View//Grid" gives "View" and "Grid".
    const QStringList parts = QString(section).replace('\\', '/').split('/', Qt::SkipEmptyParts);
    QStringList resolved;
    for (const QString& part : parts) {
        resolved << FindIgnoringCase(settings.childGroups(), part);
        // Entering the group makes the next childGroups list one level deeper. The loop below
        // leaves every group again, since the cached object must be back at the root for the next
        // call.
        settings.beginGroup(resolved.back());
    }
    for (qsizetype i = 0; i < parts.size(); ++i)
        settings.endGroup();
    return resolved.join('/');
}

QString ResolveKey(QSettings& settings, const QString& section, const QString& entry)
{
    const QString group = ResolveSection(settings, section);
    if (group.isEmpty())
        return FindIgnoringCase(settings.childKeys(), entry);
    settings.beginGroup(group);
    const QString key = FindIgnoringCase(settings.childKeys(), entry);
    settings.endGroup();
    return group + '/' + key;
}

QVariant Read(const QString& section, const QString& entry)
{
    ProfileState& state = State();
    std::lock_guard lock(state.mutex);
    QSettings& settings = SettingsOf(state);
    return settings.value(ResolveKey(settings, section, entry));
}

// Call it last: on failure it destroys the QSettings object, and the caller's reference to it
// dangles.
bool Sync(ProfileState& state)
{
    state.settings->sync();
    if (state.settings->status() == QSettings::NoError)
        return true;
    // QSettings keeps its first error; start afresh for the next call.
    state.settings.reset();
    return false;
}

bool Write(const QString& section, const QString& entry, const QVariant& value)
{
    ProfileState& state = State();
    std::lock_guard lock(state.mutex);
    QSettings& settings = SettingsOf(state);
    // setValue alone changes only memory; Sync brings it to the file.
    settings.setValue(ResolveKey(settings, section, entry), value);
    return Sync(state);
}

bool IsBinary(const QVariant& value)
{
    // QSettings marks byte arrays in the INI text and gives them back as QByteArray, while plain
    // entries come back as QString or QStringList.
    return value.typeId() == QMetaType::QByteArray;
}

} // namespace

QString DefaultCompanyKeyFor(const QString& applicationName)
{
    for (const char* program : {"Chartwise", "Tablewright"})
        if (applicationName.compare(QLatin1String(program), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(kZqSoftCompanyKey);
    return QString::fromUtf8(kDefaultCompanyKey);
}

void SetRegistryKey(const QString& company, const QString& application)
{
    ProfileState& state = State();
    std::lock_guard lock(state.mutex);
    state.company = company;
    state.application = application;
}

void SetProfileFolder(const QString& folder)
{
    ProfileState& state = State();
    std::lock_guard lock(state.mutex);
    state.folder = folder;
}

QString ProfileFolder()
{
    ProfileState& state = State();
    std::lock_guard lock(state.mutex);
    return FolderOf(state);
}

QString ProfileFilePath()
{
    ProfileState& state = State();
    std::lock_guard lock(state.mutex);
    return PathOf(state);
}

int GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    const QVariant value = Read(section, entry);
    if (!value.isValid() || IsBinary(value))
        return defaultValue;
    bool ok = false;
    // Blanks around the number are dropped, so " 42 " gives 42, while "4.5", "0x10" and numbers
    // beyond the int range give the default.
    const int number = value.toString().trimmed().toInt(&ok, 10);
    return ok ? number : defaultValue;
}

bool WriteProfileInt(const QString& section, const QString& entry, int value)
{
    return Write(section, entry, QString::number(value));
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    const QVariant value = Read(section, entry);
    if (!value.isValid() || IsBinary(value))
        return defaultValue;
    // A hand-edited file may hold unquoted commas, which the INI reader splits.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(',');
    return value.toString();
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    return Write(section, entry, value);
}

bool GetProfileBinary(const QString& section, const QString& entry, QByteArray& data)
{
    const QVariant value = Read(section, entry);
    data = IsBinary(value) ? value.toByteArray() : QByteArray();
    return IsBinary(value);
}

bool WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& data)
{
    return Write(section, entry, data);
}

bool DeleteProfileEntry(const QString& section, const QString& entry)
{
    ProfileState& state = State();
    std::lock_guard lock(state.mutex);
    QSettings& settings = SettingsOf(state);
    settings.remove(ResolveKey(settings, section, entry));
    return Sync(state);
}

bool DeleteProfileSection(const QString& section)
{
    ProfileState& state = State();
    std::lock_guard lock(state.mutex);
    QSettings& settings = SettingsOf(state);
    const QString group = ResolveSection(settings, section);
    // Needs its own branch, because remove with an empty key would clear the whole file. childKeys
    // returns a list of its own, so removing inside the loop does not disturb it.
    if (group.isEmpty()) {
        // The application key itself: its values, not its subsections.
        for (const QString& key : settings.childKeys())
            settings.remove(key);
    } else {
        // Removes the sections nested in this one as well.
        settings.remove(group);
    }
    return Sync(state);
}

} // namespace platform
