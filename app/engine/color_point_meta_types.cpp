#include "engine/color_point_meta_types.h"

#include "engine/color_chart_point.h"
#include "engine/color_chart_point_new.h"
#include "engine/free_color_point.h"
#include "engine/free_color_point_new.h"

#include <QDataStream>
#include <QIODevice>
#include <QVector>

namespace {

template <typename T> void save_vector(QDataStream& stream, const void* data)
{
    stream << *static_cast<const QVector<T>*>(data);
}

// Qt's own reader reserves room for the stored count before reading a record, so a damaged or hand-edited
// settings value with a huge count would exhaust the memory. Every record takes bytes in the stream: a count
// beyond the bytes left is damage.
template <typename T> void load_vector(QDataStream& stream, void* data)
{
    auto& vector = *static_cast<QVector<T>*>(data);
    vector.clear();
    quint32 count = 0;
    stream >> count;
    const QIODevice* device = stream.device();
    if (stream.status() != QDataStream::Ok ||
        (device && !device->isSequential() && qint64(count) > device->bytesAvailable())) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    for (quint32 i = 0; i < count; ++i) {
        T record;
        stream >> record;
        if (stream.status() != QDataStream::Ok) {
            vector.clear();
            return;
        }
        vector.append(record);
    }
}

template <typename T> void register_with_vector(const char* name, const char* vector_name)
{
    qRegisterMetaType<T>(name);
    qRegisterMetaTypeStreamOperators<T>(name);
    qRegisterMetaType<QVector<T>>(vector_name);
    QMetaType::registerStreamOperators(vector_name, save_vector<T>, load_vector<T>);
}

} // namespace

void register_color_point_meta_types()
{
    register_with_vector<color_chart_point>("color_chart_point", "QVector<color_chart_point>");
    register_with_vector<free_color_point>("free_color_point", "QVector<free_color_point>");
    register_with_vector<color_chart_point_new>("color_chart_point_new", "QVector<color_chart_point_new>");
    register_with_vector<free_color_point_new>("free_color_point_new", "QVector<free_color_point_new>");
}
