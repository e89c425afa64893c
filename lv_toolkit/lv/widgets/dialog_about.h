#pragma once

#include <QDialog>

#include <functional>

class QVBoxLayout;

namespace lv {

// The application's about dialog: logo band, version, web site, a line that opens the library credits.
class dialog_about : public QDialog
{
    Q_OBJECT
public:
    dialog_about(QWidget* parent = nullptr, bool unused = false,
                 const QString& header_style_sheet = "#logobg{background-color:rgb(25,25,25);}", int header_height = 70,
                 int logo_margin = 20);

    // Installs the default credits handler (Qt always; ExifTool, FreeImage and Little CMS on request).
    void default_3rdparty_libs(bool with_exiftool, bool with_freeimage_and_lcms);
    // Centres the dialog on the widget when it then lies on the primary screen, and runs it application-modal.
    int exec_centered_on(QWidget* widget);

    // Fixes the dialog's size to its content (height of the size hint, 1.2 times its width).
    void fix_size();

    QVBoxLayout* main_layout = nullptr;
    std::function<void(QWidget*)> third_party_info_callback;

    // Credit names of the image libraries with the versions actually linked.
    static QString freeimage_name();
    static QString lcms_name();
};

} // namespace lv
