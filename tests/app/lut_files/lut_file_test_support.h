#pragma once

// Helpers of the LUT file tests: sample LUTs, reading a written file back, and evaluating it with
// OpenColorIO's ociochecklut as an independent reader.

#include "file_write_conditions.h"

#include "lv/lut/lut_rgba_variable.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <optional>

// An affine mapping with some channel mixing, inside 0..1, so trilinear lookups are exact and a
// swapped channel or axis shows.
inline std::array<float, 3> affine_colour(float red, float green, float blue)
{
    return {0.1f + 0.5f * red + 0.2f * green, 0.05f + 0.8f * green + 0.1f * blue, 0.3f + 0.6f * blue + 0.05f * red};
}

inline lv::lut_rgba_variable affine_lut(unsigned edge)
{
    lv::lut_rgba_variable lut(edge);
    for (unsigned r = 0; r < edge; ++r)
        for (unsigned g = 0; g < edge; ++g)
            for (unsigned b = 0; b < edge; ++b) {
                const float n = float(edge - 1);
                const auto c = affine_colour(float(r) / n, float(g) / n, float(b) / n);
                lut.at(r, g, b) = {c[2], c[1], c[0], 1.0f};
            }
    return lut;
}

inline lv::lut_rgba_variable constant_lut(float value)
{
    lv::lut_rgba_variable lut(2);
    for (unsigned i = 0; i < lut.entry_count(); ++i)
        lut.entries()[i] = {value, value, value, 1.0f};
    return lut;
}

inline QStringList read_lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The colour ociochecklut computes for the file at (red, green, blue); nothing when it rejects it.
inline std::optional<std::array<float, 3>> ocio_evaluate(const QString& path, float red, float green, float blue)
{
    QProcess process;
    process.start("ociochecklut", {path, QString::number(double(red), 'g', 9), QString::number(double(green), 'g', 9),
                                   QString::number(double(blue), 'g', 9)});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "ociochecklut failed on " << path.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    const QStringList fields = QString::fromUtf8(process.readAllStandardOutput()).simplified().split(' ');
    if (fields.size() < 3) {
        ADD_FAILURE() << "unexpected ociochecklut output";
        return std::nullopt;
    }
    return std::array<float, 3>{fields[0].toFloat(), fields[1].toFloat(), fields[2].toFloat()};
}
