#include "json_members.h"

namespace JsonMembers {

QString string(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw Malformed{QStringLiteral("member \"%1\" is missing").arg(QLatin1String(key))};
    if (!it->is_string())
        throw Malformed{QStringLiteral("member \"%1\" is not a string").arg(QLatin1String(key))};
    return QString::fromStdString(it->get_ref<const std::string &>());
}

qint64 integer(const Json &object, const char *key, qint64 minimum, qint64 maximum)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw Malformed{QStringLiteral("member \"%1\" is missing").arg(QLatin1String(key))};
    if (!it->is_number_integer())
        throw Malformed{QStringLiteral("member \"%1\" is not an integer").arg(QLatin1String(key))};
    // Non-negative numbers are read as unsigned, and may be larger than any signed one.
    const bool tooLarge =
        it->is_number_unsigned() ? it->get<quint64>() > quint64(maximum) : it->get<qint64>() > maximum;
    if (tooLarge)
        throw Malformed{QStringLiteral("member \"%1\" is out of range").arg(QLatin1String(key))};
    const qint64 value = it->is_number_unsigned() ? qint64(it->get<quint64>()) : it->get<qint64>();
    if (value < minimum)
        throw Malformed{QStringLiteral("member \"%1\" is out of range").arg(QLatin1String(key))};
    return value;
}

bool boolean(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        throw Malformed{QStringLiteral("member \"%1\" is not a boolean").arg(QLatin1String(key))};
    return it->get<bool>();
}

} // namespace JsonMembers
