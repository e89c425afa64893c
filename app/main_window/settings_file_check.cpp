#include "main_window/settings_file_check.h"

#include "engine/color_point_meta_types.h"

#include "lv/foundation/child_process.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

#include <cstdint>
#include <cstring>

namespace {

// The child maps the whole program (Qt, the image libraries) before it reads a byte; what a settings file asks
// beyond this is damage. Qt asks for the count a stream declares at once, so a damaged count fails here.
constexpr std::uint64_t address_space_bytes = std::uint64_t(1) << 30;
// Under AddressSanitizer the address space cannot be bounded (its shadow memory reserves terabytes); its
// allocator refuses single blocks beyond this instead.
constexpr int sanitizer_allocation_mb = 256;
constexpr std::uint64_t cpu_seconds = 10;
// What the child said on its error channel, shown when it broke down.
constexpr int error_text_shown = 2000;
constexpr qint64 record_size_limit = 4096;

// What identifies one state of the settings file. The record also names the reader (the program's and Qt's
// versions), so that a new reader checks the file again.
struct file_state
{
    QString path;
    qint64 size = -1;
    qint64 modified_ms = 0;
    QByteArray sha256;

    QByteArray record() const
    {
        const QByteArray reader =
            "settings check 1, " + QCoreApplication::applicationVersion().toUtf8() + ", Qt " + QByteArray(qVersion());
        return reader + '\n' + path.toUtf8() + '\n' + QByteArray::number(size) + '\n' +
               QByteArray::number(modified_ms) + '\n' + sha256.toHex() + '\n';
    }
};

// False when the file cannot be opened (missing, unreadable).
bool read_file_state(const QString& path, file_state& state)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    state.path = QFileInfo(path).absoluteFilePath();
    state.size = file.size();
    state.modified_ms = QFileInfo(file).lastModified().toMSecsSinceEpoch();
    state.sha256 = hash.result();
    return true;
}

// A record that is missing, damaged or of another file or reader just does not match.
bool recorded_as_sound(const QString& record_path, const file_state& state)
{
    if (record_path.isEmpty())
        return false;
    QFile record(record_path);
    if (!record.open(QIODevice::ReadOnly) || record.size() > record_size_limit)
        return false;
    return record.read(record_size_limit) == state.record();
}

void record_as_sound(const QString& record_path, const file_state& state)
{
    if (record_path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(record_path).absolutePath());
    QSaveFile record(record_path);
    if (!record.open(QIODevice::WriteOnly) || record.write(state.record()) < 0 || !record.commit())
        qWarning("The record of the settings check could not be written to %s", qUtf8Printable(record_path));
}

enum class child_verdict
{
    sound,
    damaged,
    not_run,
};

child_verdict run_check_child(const QString& path, const settings_check_options& options)
{
    lv::child_process child;
    lv::child_process::limits limits;
    limits.cpu_seconds = cpu_seconds;
    limits.no_core_file = true;
#ifdef __SANITIZE_ADDRESS__
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") +
                                           QString("max_allocation_size_mb=%1").arg(sanitizer_allocation_mb));
    child.setProcessEnvironment(environment);
#else
    limits.address_space_bytes = address_space_bytes;
#endif
    child.set_limits(limits);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(options.program, {QString(settings_check_option), path});
    if (!child.waitForStarted(options.time_limit_ms)) {
        qWarning("The settings file %s could not be checked: %s", qUtf8Printable(path),
                 qUtf8Printable(child.errorString()));
        return child_verdict::not_run;
    }
    if (!child.waitForFinished(options.time_limit_ms)) {
        child.kill();
        child.waitForFinished(-1);
        qWarning("Reading the settings file %s took longer than %d seconds", qUtf8Printable(path),
                 options.time_limit_ms / 1000);
        return child_verdict::damaged;
    }
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return child_verdict::sound;
    const QByteArray said = child.readAllStandardError().right(error_text_shown).trimmed();
    if (child.exitStatus() == QProcess::CrashExit)
        qWarning("Reading the settings file %s broke down%s%s", qUtf8Printable(path), said.isEmpty() ? "" : ":\n",
                 said.constData());
    else
        qWarning("Reading the settings file %s failed with exit code %d%s%s", qUtf8Printable(path), child.exitCode(),
                 said.isEmpty() ? "" : ":\n", said.constData());
    return child_verdict::damaged;
}

} // namespace

int run_settings_file_check(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], settings_check_option) != 0)
        return -1;
    register_color_point_meta_types();
    QSettings settings(QFile::decodeName(argv[2]), QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        settings.value(key);
    return 0;
}

bool settings_file_is_sound(const QString& path, const settings_check_options& options)
{
    file_state state;
    if (!read_file_state(path, state))
        return true;
    if (recorded_as_sound(options.record_path, state))
        return true;
    const child_verdict verdict = run_check_child(path, options);
    if (verdict == child_verdict::sound)
        record_as_sound(options.record_path, state);
    return verdict != child_verdict::damaged;
}
