#include "main_window/main_window.h"

#include "lv/foundation/timer.h"
#include "lv/shell/wait_cursor.h"
#include "lv/widgets/button_custom.h"

#include <lcms2.h>

#include <cstddef>
#include <iostream>
#include <vector>

namespace {

// The memory the display table may fill. A view of a photograph reads rows of many red and green pairs, often most
// of them (20-64 MB); beyond this the view's colours go through the transform itself (the same values, about ten
// nanoseconds a pixel more), so that two 50-megapixel photographs and the table stay within 500 MB.
constexpr std::size_t display_table_memory = std::size_t(4) << 20;

// The byte content of an image's profile and of the target it is transformed to: what decides the table. Empty
// when either cannot be had.
std::vector<unsigned char> profile_key(const lv::image_unified<lv::image_freeimage>& image, const void* target)
{
    std::vector<unsigned char> key = lv::profile_content(lv::profile_bytes(image.image.get_icc_profile_handle()));
    const std::vector<unsigned char> to = lv::profile_content(lv::profile_bytes(const_cast<void*>(target)));
    if (key.empty() || to.empty())
        return {};
    // The length of the first keeps two pairs from making the same key.
    const std::size_t length = key.size();
    for (int shift = 0; shift < 64; shift += 8)
        key.push_back(static_cast<unsigned char>(length >> shift));
    key.insert(key.end(), to.begin(), to.end());
    return key;
}

} // namespace

void MainWindow::update_icc_lut()
{
    lv::timer timer("update_icc_lut", true);
    const lv::image_unified<lv::image_freeimage>* image = nullptr;
    const void* target = nullptr;
    if (bt_image_before && bt_image_before->isChecked()) {
        image = &image_before;
        target = display_profile;
    } else if (bt_image_after && bt_image_after->isChecked()) {
        // The loaded Reference, also while saved chart colours stand in for it.
        image = &image_after;
        target = display_profile;
    } else if (bt_image_preview && bt_image_preview->isChecked()) {
        image = &image_preview;
        target = display_profile_preview;
    } else if (bt_image_lut && bt_image_lut->isChecked()) {
        image = &lut_cube_image;
        target = display_profile;
    }

    auto* transform = image ? static_cast<cmsHTRANSFORM>(image->image.get_icc_profile_transform()) : nullptr;
    if (!transform) {
        // No table is the identity: its memory goes back.
        all_colors.clear();
        icc_lut_profile_key.clear();
        if (image)
            std::cerr << "apply_icc_profile No icc_profile_transform" << std::endl;
        return;
    }
    // The same profile pair gives the same table: keep it (or keep having none).
    std::vector<unsigned char> key = profile_key(*image, target);
    if (!key.empty() && key == icc_lut_profile_key)
        return;

    lv::wait_cursor busy;
    icc_lut_profile_key.clear();
    // The table makes its own 8-bit transform from the same two profiles, so that it outlives this image and reads
    // the view's 8-bit colours also for a 16-bit image, and fills its rows as renders first read them: only the
    // colours shown cost memory.
    if (!all_colors.assign(image->image.get_icc_profile_handle(), const_cast<void*>(target), display_table_memory)) {
        // The view then shows the colours uncorrected.
        std::cerr << "The display-correction table cannot be made (no memory, or no transform between the profiles); "
                     "the colours are shown uncorrected."
                  << std::endl;
        return;
    }
    // An image in the display's own colour space (an sRGB photograph on an sRGB display, the usual case) leaves every
    // colour as it is: the view then needs no table.
    if (all_colors.maps_every_colour_to_itself())
        all_colors.clear();
    icc_lut_profile_key = std::move(key);
}
