#pragma once

// Registers the four colour-point records and QVector of each as Qt meta-types with their stream
// operators, so that QSettings can store and return lists of points. Start-up calls it once, before
// the settings are read; calling it again does no harm.
void register_color_point_meta_types();
