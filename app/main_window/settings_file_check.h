#pragma once

#include <QByteArray>

// The settings file is Qt's INI text; values of types without a text form are stored as "@Variant(" + the
// bytes of a QDataStream (version Qt 4.0) + ")". Qt reads such a stream trusting its counts: a count far beyond
// the bytes makes it allocate without bound and abort, lists nested without end overflow its stack. These
// checks walk the streams as Qt would read them, before any settings object converts a value.

// Whether every "@Variant(...)" value of the file's text is a sound stream (see settings_variant_is_sound).
bool settings_file_is_sound(const QByteArray& contents);

// Whether one value's stream (the bytes between "@Variant(" and the closing parenthesis) holds one value
// that ends within its bytes: every declared count and length fits in the bytes that remain, nesting stays
// within a bounded depth, and every type is one whose layout is known here.
bool settings_variant_is_sound(const QByteArray& stream);
