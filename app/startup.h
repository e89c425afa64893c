#pragma once

class MainWindow;
class QApplication;
class QString;
class settings_store;

// Start-up before the application object exists: message pattern and handler (a fatal error shown in a box at
// once), the application's names and version (every settings access derives from them), high-DPI scaling, the
// logo path.
void startup_before_application();

// Start-up once the application object exists and before the main window: icon, style, stored record
// types, the three translators for the language stored in the settings and the application log (its failures
// shown in a box at once until the window takes them).
void startup_configure_application(QApplication& app, const settings_store& settings);

// Once the first window is shown: what startup_before_application changed in the environment only for this
// process's platform set-up is taken back.
void startup_after_first_window();

// Before any value of the settings is converted: when Qt cannot read the settings file (a child that reads every
// value crashes, aborts or exceeds its limits, as the program would on every start), moves the file aside as
// "<file>.damaged" and lets the store forget what it read of it, so that the program starts with its defaults. A
// file unchanged since its last sound check is not read again. Returns the path it was moved to; empty when the
// file is sound or absent (or could not be moved).
QString startup_set_aside_damaged_settings(settings_store& settings);

// Once the main window shows: its report tells that the settings file was moved aside to `moved_to`.
// Nothing when `moved_to` is empty.
void startup_report_damaged_settings(MainWindow& window, const QString& moved_to);
