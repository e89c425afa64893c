#pragma once

class QApplication;

// Start-up before the application object exists: message pattern and handler, the application's
// names and version (every settings access derives from them), high-DPI scaling, the logo path.
void startup_before_application();

// Start-up once the application object exists and before the main window: icon, style, stored record
// types, the out-of-memory box of the image library, the three translators for the chosen language and the
// application log.
void startup_configure_application(QApplication& app);
