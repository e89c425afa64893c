/*
 * Builds an about window from top to bottom: a logo header, version and web address, a credits
 * link and a notice line. The link runs third_party_info_callback, which default_3rdparty_libs()
 * can fill with a function that opens the credits dialog; with no callback set, a click does
 * nothing. The constructor fixes the size once the layout is complete, and exec_centered_on() runs
 * the window over another widget.
 */
#include "lv/widgets/dialog_about.h"

#include "lv/widgets/clickable_label.h"
#include "lv/widgets/dialog_3rd_part_lib_info.h"
#include "lv/shell/git_version.h"
#include "lv/foundation/global_storage.h"
#include "lv/widgets/label.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace lv {

namespace {

// The image is loaded on the first call and kept until the program ends, so an image_logo entry
// must be stored before the first dialog is built.
const QImage& logo_image()
{
    static const QImage logo(
        QString::fromStdString(lv::global_storage<std::string, std::string>::get("image_logo", ":/images/logo.png")));
    return logo;
}

} // namespace

QString dialog_about::freeimage_name()
{
    return QString("FreeImage %1").arg(FreeImage_GetVersion());
}

QString dialog_about::lcms_name()
{
    const int version = cmsGetEncodedCMMversion();
    // The library encodes its version as a number times 1000: 2120 splits into 2 and 120 / 10 =
    // 12, giving 2.12, and 2090 gives 2.9.
    return QString("Little CMS %1.%2").arg(version / 1000).arg((version % 1000) / 10);
}

dialog_about::dialog_about(QWidget* parent, bool, const QString& header_style_sheet, int header_height, int logo_margin)
    : QDialog(parent)
{
    QFont font("FreeSans");
    font.setPointSize(12);
    setFont(font);
    QFont title_font("FreeSansBold");
    title_font.setWeight(75);
    title_font.setPointSize(14);

    setObjectName("dialog_about");
    setStyleSheet("#dialog_about{ background-color:rgb(47,47,47); }*{ color:rgb(198,213,210); }");
    setWindowTitle(tr("About"));
    // Clears just these three hints and keeps the other window flags.
    setWindowFlags(windowFlags() &
                   ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

    main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QWidget;
    header->setFixedHeight(header_height);
    // The name lets the caller's header_style_sheet select this widget as #logobg.
    header->setObjectName("logobg");
    header->setStyleSheet(header_style_sheet);
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->setSpacing(0);
    auto* logo = new lv::label;
    logo->setStyleSheet("background-image:none; background-color:none;");
    const QImage& image = logo_image();
    // A margin larger than the header gives 0, not a negative height.
    const int logo_height = std::max(0, header_height - logo_margin);
    if (!image.isNull()) {
        // The huge width leaves the height as the limit: at a logo height of 80, a 400 by 200
        // image becomes 160 by 80.
        const QSize size = image.size().scaled(999999, logo_height, Qt::KeepAspectRatio);
        logo->setFixedSize(size);
    } else {
        logo->setFixedSize(0, logo_height); // nothing to show
    }
    // The label holds a callback that captures the label itself, so the pointer lasts as long as
    // the callback does. Drawing into the full rectangle keeps the proportions, because the label
    // was fixed to the scaled image size.
    logo->paint_callback = [logo](QPainter& painter) {
        const QImage& image = logo_image();
        if (image.isNull())
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(logo->rect(), image);
    };
    header_layout->addStretch();
    header_layout->addWidget(logo);
    header_layout->addStretch();
    main_layout->addWidget(header);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 0, 20, 0);
    auto* version_title = new QLabel(tr("Version:"));
    version_title->setFont(title_font);
    grid->addWidget(version_title, 0, 0);
    grid->addWidget(new QLabel(QCoreApplication::applicationVersion() + " - 64 Bit"), 0, 1, Qt::AlignLeft);
    auto* site_title = new QLabel(tr("Webseite:"));
    site_title->setFont(title_font);
    grid->addWidget(site_title, 1, 0);
    auto* site = new QLabel("<a style=\"color:#728a84;\" href=\"https://lumenvale.com\">lumenvale.com</a>");
    site->setOpenExternalLinks(true);
    grid->addWidget(site, 1, 1);
    main_layout->addLayout(grid, 1);
    main_layout->setSpacing(20);

    auto* credits = new lv::clickable_label(tr("Click here for 3rd party library information"), true);
    // The callback is tested at the click, so it can be set or replaced after construction. Naming
    // this as the context ends the connection together with the dialog.
    connect(credits, &lv::clickable_label::clicked, this, [this] {
        if (third_party_info_callback)
            third_party_info_callback(this);
    });
    main_layout->addWidget(credits, 0, Qt::AlignCenter);

    // The notice line: maker and build identifier.
    auto* notice =
        new QLabel(QString("%1 - Build %2")
                       .arg(QCoreApplication::organizationName(), QString::fromStdString(git_version::version())));
    notice->setStyleSheet("font-size:10px;");
    main_layout->addWidget(notice, 0, Qt::AlignCenter);

    // Must come last, since the size hint counts only what the layout already holds.
    fix_size();
}

void dialog_about::fix_size()
{
    const QSize hint = sizeHint();
    setFixedHeight(hint.height());
    // Adds a fifth to the width: a hint of 400 by 300 gives a window of 480 by 300.
    setFixedWidth(static_cast<int>(hint.width() * 1.2));
}

void dialog_about::default_3rdparty_libs(bool with_exiftool, bool with_freeimage_and_lcms)
{
    // Replaces a callback set earlier. The flags are captured by value because the function runs
    // long after this call has returned.
    third_party_info_callback = [with_exiftool, with_freeimage_and_lcms](QWidget* about) {
        // The about window is the parent, so it owns the credits dialog and deletes it along with
        // itself.
        auto* info = new dialog_3rd_part_lib_info(about);
        if (with_exiftool)
            info->add_library("Exiftool", "This application uses Exiftool by Phil Harvey\nFor more information visit "
                                          "https://exiftool.org");
        if (with_freeimage_and_lcms) {
            info->add_library(freeimage_name(), "This software uses the FreeImage open source image library.\n"
                                                "See https://freeimage.sourceforge.io for details.\n"
                                                "FreeImage is used under the FIPL, version 1.0.");
            info->add_library(lcms_name(), "This software uses the Little CMS open source color management library.\n"
                                           "See https://www.littlecms.com for details.");
        }
        // Comes after the entries, because exec() fixes the size and then blocks until the dialog
        // is closed.
        info->exec();
    };
}

int dialog_about::exec_centered_on(QWidget* widget)
{
    if (widget) {
        QRect target = geometry();
        // The geometry of a top-level window is already in screen coordinates, while a child's is
        // relative to its parent and has to be mapped.
        const QRect area =
            widget->isWindow() ? widget->geometry() : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        target.moveCenter(area.center());
        QScreen* screen = QGuiApplication::primaryScreen();
        // Moves only if the whole window fits on the primary screen. Otherwise, as with a null
        // widget, the position is left as it was.
        if (screen && screen->geometry().contains(target))
            move(target.topLeft());
    }
    // Modality must be set before the window is shown, as a change has no effect on a visible
    // window.
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

} // namespace lv
