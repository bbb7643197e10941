/*
 * Translates between XML property lists and the flat key map of QSettings. Reading is recursive:
 * ReadDict joins nested keys into paths and hands other values to ReadValue, which calls ReadArray
 * or ReadDict for containers. They share one stream reader, and each must leave it at the end of
 * its own element on success, because the caller's loop goes on from there. Format registers Read
 * and Write with QSettings.
 */
#include "widgets/PropertyListFormat.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Nesting of dictionaries and arrays is bounded so that a hostile file
// cannot exhaust the stack.
constexpr int kMaxDepth = 32;

// Declared ahead because ReadArray and ReadValue call each other.
bool ReadValue(QXmlStreamReader &xml, QVariant &value, int depth);

bool ReadArray(QXmlStreamReader &xml, QVariant &value, int depth)
{
    QVariantList list;
    while (xml.readNextStartElement()) {
        QVariant item;
        if (!ReadValue(xml, item, depth + 1))
            return false;
        list.append(item);
    }
    value = list;
    // The loop ends at the array's end tag and on malformed XML alike; hasError tells the two
    // apart.
    return !xml.hasError();
}

bool ReadDict(QXmlStreamReader &xml, const QString &prefix, QSettings::SettingsMap &map, int depth)
{
    // The top dictionary has depth 0, so depth 32 is still read and 33 makes the whole read fail.
    if (depth > kMaxDepth)
        return false;
    QString key;
    // A flag rather than a test for empty text, so an empty key element still counts as a key.
    bool haveKey = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
            haveKey = true;
            continue;
        }
        // A value must follow a key of its own; one without a key fails the read. Of two keys in a
        // row, the later one counts.
        if (!haveKey)
            return false;
        haveKey = false;
        // Key "Width" under prefix "Window" becomes "Window/Width".
        const QString full = prefix.isEmpty() ? key : prefix + QLatin1Char('/') + key;
        if (xml.name() == QLatin1String("dict")) {
            // Nested entries go straight into the same map, so an empty dictionary leaves no trace
            // in it.
            if (!ReadDict(xml, full, map, depth + 1))
                return false;
            continue;
        }
        QVariant value;
        if (!ReadValue(xml, value, depth + 1))
            return false;
        // A repeated path replaces the earlier value.
        map.insert(full, value);
    }
    return !xml.hasError();
}

bool ReadValue(QXmlStreamReader &xml, QVariant &value, int depth)
{
    if (depth > kMaxDepth)
        return false;
    const auto name = xml.name();
    if (name == QLatin1String("string")) {
        value = xml.readElementText();
    } else if (name == QLatin1String("integer")) {
        bool ok = false;
        const qlonglong n = xml.readElementText().trimmed().toLongLong(&ok);
        // Text that is no signed 64-bit integer gives an invalid QVariant under its key; the rest
        // of the file is still read.
        value = ok ? QVariant(n) : QVariant();
    } else if (name == QLatin1String("real")) {
        value = xml.readElementText().trimmed().toDouble();
    } else if (name == QLatin1String("true") || name == QLatin1String("false")) {
        value = (name == QLatin1String("true"));
        // readElementText moves past its element in the other branches; here no text is read, so
        // the element must be skipped explicitly.
        xml.skipCurrentElement();
    } else if (name == QLatin1String("date")) {
        value = QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODate);
    } else if (name == QLatin1String("data")) {
        value = QByteArray::fromBase64(xml.readElementText().toLatin1());
    } else if (name == QLatin1String("array")) {
        return ReadArray(xml, value, depth);
    } else if (name == QLatin1String("dict")) {
        // A dictionary inside an array: kept as a map.
        QSettings::SettingsMap inner;
        // The empty prefix makes the keys relative to this dictionary; dictionaries nested deeper
        // are still flattened into paths within it.
        if (!ReadDict(xml, QString(), inner, depth + 1))
            return false;
        value = QVariantMap(inner);
    } else {
        // An unknown element is stepped over with all its content, and value stays the invalid
        // QVariant both callers pass in.
        xml.skipCurrentElement();
    }
    return !xml.hasError();
}

// Writes one value as the element for its type, calling itself for the items of a list.
void WriteValue(QXmlStreamWriter &xml, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        xml.writeTextElement(QStringLiteral("integer"), value.toString());
        break;
    case QMetaType::Double:
        xml.writeTextElement(QStringLiteral("real"), value.toString());
        break;
    case QMetaType::QDateTime:
        // Converted to UTC, the text ends in Z and names the same instant in any time zone.
        xml.writeTextElement(QStringLiteral("date"), value.toDateTime().toUTC().toString(Qt::ISODate));
        break;
    case QMetaType::QByteArray:
        xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        xml.writeStartElement(QStringLiteral("array"));
        // toList also turns a QStringList into a list of variants, so one loop serves both types.
        for (const QVariant &item : value.toList())
            WriteValue(xml, item);
        xml.writeEndElement();
        break;
    }
    default:
        xml.writeTextElement(QStringLiteral("string"), value.toString());
        break;
    }
}

} // namespace

bool PropertyListFormat::Read(QIODevice &device, QSettings::SettingsMap &map)
{
    QXmlStreamReader xml(&device);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return false;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return false;
    // Read into a map of its own, so a failure half-way leaves the caller's map as it was; success
    // replaces that map instead of merging into it.
    QSettings::SettingsMap read;
    if (!ReadDict(xml, QString(), read, 0))
        return false;
    map = read;
    return true;
}

bool PropertyListFormat::Write(QIODevice &device, const QSettings::SettingsMap &map)
{
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("dict"));
    // Groups are written as flat "group/key" keys: reading them back gives
    // the same map.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        xml.writeTextElement(QStringLiteral("key"), it.key());
        WriteValue(xml, it.value());
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // A failed write to the device shows up here, not at the single calls above.
    return !xml.hasError();
}

QSettings::Format PropertyListFormat::Format()
{
    // The static local registers the format on the first call only; registering again would create
    // a further format with a different number.
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("plist"),
        [](QIODevice &device, QSettings::SettingsMap &map) { return PropertyListFormat::Read(device, map); },
        [](QIODevice &device, const QSettings::SettingsMap &map) { return PropertyListFormat::Write(device, map); },
        Qt::CaseSensitive);
    return format;
}
