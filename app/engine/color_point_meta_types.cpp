#include "engine/color_point_meta_types.h"

#include "engine/color_chart_point.h"
#include "engine/color_chart_point_new.h"
#include "engine/free_color_point.h"
#include "engine/free_color_point_new.h"

#include <QDataStream>
#include <QVector>

namespace {

template <typename T> void register_with_vector(const char* name, const char* vector_name)
{
    qRegisterMetaType<T>(name);
    qRegisterMetaTypeStreamOperators<T>(name);
    qRegisterMetaType<QVector<T>>(vector_name);
    qRegisterMetaTypeStreamOperators<QVector<T>>(vector_name);
}

} // namespace

void register_color_point_meta_types()
{
    register_with_vector<color_chart_point>("color_chart_point", "QVector<color_chart_point>");
    register_with_vector<free_color_point>("free_color_point", "QVector<free_color_point>");
    register_with_vector<color_chart_point_new>("color_chart_point_new", "QVector<color_chart_point_new>");
    register_with_vector<free_color_point_new>("free_color_point_new", "QVector<free_color_point_new>");
}
