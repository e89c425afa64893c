#pragma once

#include <QString>

#include <memory>

class MainWindow;
class QApplication;
class settings_store;

// Start-up before the application object exists: a file size limit that fails a write instead of ending the program,
// message pattern and handler (a fatal error shown in a box at once), the application's names and version (every
// settings access derives from them), high-DPI scaling, the logo path.
void startup_before_application();

// Start-up once the application object exists and before the main window: icon, style, stored record
// types, the three translators for the language stored in the settings and the application log (its failures
// shown in a box at once until the window takes them).
void startup_configure_application(QApplication& app, const settings_store& settings);

// Once the first window is shown: what startup_before_application changed in the environment only for this
// process's platform set-up is taken back.
void startup_after_first_window();

// What start-up did about a damaged settings file, for the report once the window shows.
struct damaged_settings
{
    // Where the damaged file is now: the name it was moved aside to, or its own when it stays. Empty when the
    // settings file is sound or absent.
    QString path;
    // Why it could not be moved aside (the system's reason); empty when it was moved.
    QString kept_because;

    bool found() const { return !path.isEmpty(); }
};

// Opens the program's settings store, after a check of its file that Qt has not yet read: when Qt cannot read the
// file (a child that reads every value crashes, aborts or exceeds its limits, as the program would on every start),
// or the file is no regular file, it is moved aside to the first free name of "<file>.damaged", "<file>.damaged.2",
// "<file>.damaged.3", ..., so that earlier copies stay, and the program starts with its defaults. When it cannot be
// moved, the store starts empty in memory and nothing is written over the file. A file unchanged since its last
// sound check is not read again. `damage` tells what was found.
std::unique_ptr<settings_store> startup_open_settings(damaged_settings& damage);

// Once the main window shows: its report tells that the settings file was moved aside, or where it stays and why.
// Nothing when no damage was found.
void startup_report_damaged_settings(MainWindow& window, const damaged_settings& damage);
