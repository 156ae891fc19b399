/*
 * Checks a JSON value type that writes object keys in the order they were added, which QJsonObject
 * does not keep. Values are built with object(), array(), set() and append() and then compared
 * byte for byte with the written text, so key order, escaping and number form are all pinned.
 * Conversion to and from Qt's JSON types is checked too, and QJsonDocument reads some of the
 * output back to confirm that it is valid.
 */
#include "core/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>

TEST(OrderedJsonTest, ObjectKeepsInsertionOrder) {
    OJson body = OJson::object({{"zeta", 1}, {"alpha", "x"}, {"mid", true}});
    // A key set later goes to the end, and nullptr is written as null, not left out.
    body.set(QStringLiteral("beta"), nullptr);
    EXPECT_EQ(body.toJson(), QByteArray(R"({"zeta":1,"alpha":"x","mid":true,"beta":null})"));
    EXPECT_EQ(body.keys(), QStringList({"zeta", "alpha", "mid", "beta"}));
}

TEST(OrderedJsonTest, NestedObjectsAndArrays) {
    OJson body = OJson::object({
        {"name", "Scheda A"},
        {"days", OJson::array({OJson::object({{"day", 2}, {"sets", OJson::array({8, 10})}}),
                               OJson::array()})},
        {"tags", QStringList{"forza", "gambe"}},
        {"meta", OJson::object()},
    });
    EXPECT_EQ(body.toJson(), QByteArray(R"({"name":"Scheda A","days":[{"day":2,"sets":[8,10]},[]],)"
                                        R"("tags":["forza","gambe"],"meta":{}})"));
    // A default-built value is null, which differs from the empty object and empty array written
    // above as {} and [].
    EXPECT_EQ(OJson().toJson(), QByteArray("null"));
    EXPECT_EQ(OJson::array({false, 1.5, "a"}).toJson(), QByteArray(R"([false,1.5,"a"])"));
}

TEST(OrderedJsonTest, StringsAreEscaped) {
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("plain"), R"("plain")"},
        {QStringLiteral("say \"hi\""), R"("say \"hi\"")"},
        {QStringLiteral("back\\slash"), R"("back\\slash")"},
        {QStringLiteral("a\nb\tc\rd"), R"("a\nb\tc\rd")"},
        {QStringLiteral("\b\f"), R"("\b\f")"},
        {QString(QChar(0x01)) + QChar(0x1f), R"("\u0001\u001f")"},
        {QString(QChar(0)), R"("\u0000")"},
        {QStringLiteral("a/b"), R"("a/b")"},
        {QStringLiteral("caffè €"), QByteArray("\"caff\xc3\xa8 \xe2\x82\xac\"")},
        {QString(), R"("")"},
    };
    for (const auto& [text, expected] : cases) {
        // This writes a bare string. It is put in brackets for reading back because a
        // QJsonDocument holds only an object or an array at its top.
        const QByteArray written = OJson(text).toJson();
        EXPECT_EQ(written, expected) << text.toStdString();
        // What we write must read back as the same text.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + written + "]");
        EXPECT_EQ(doc.array().at(0).toString(), text) << text.toStdString();
    }
    // Keys are escaped by the same rules as values.
    EXPECT_EQ(OJson::object({{"k\"ey", 1}}).toJson(), QByteArray(R"({"k\"ey":1})"));
}

TEST(OrderedJsonTest, NumbersAreWritten) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so its exact output shows that
    // integers do not pass through one. Doubles get the fewest digits that read back the same, and
    // 3.0 loses its point. JSON has no NaN or infinity, hence null.
    const std::vector<std::pair<OJson, QByteArray>> cases = {
        {OJson(1), "1"},
        {OJson(-3), "-3"},
        {OJson(qint64(9007199254740993)), "9007199254740993"},
        {OJson(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {OJson(qsizetype(7)), "7"},
        {OJson(0.1), "0.1"},
        {OJson(2.5), "2.5"},
        {OJson(-0.25), "-0.25"},
        {OJson(1e21), "1e+21"},
        {OJson(3.0), "3"},
        {OJson(1.0 / 3.0), "0.3333333333333333"},
        {OJson(std::numeric_limits<double>::quiet_NaN()), "null"},
        {OJson(std::numeric_limits<double>::infinity()), "null"},
        {OJson(true), "true"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(value.toJson(), expected);
    EXPECT_TRUE(OJson(std::numeric_limits<double>::quiet_NaN()).toJsonValue().isNull());
}

TEST(OrderedJsonTest, SetReplacesInPlaceAndTurnsNullIntoObject) {
    OJson body;
    ASSERT_TRUE(body.isNull());
    // The first call turns the null value into an object, and what set returns lets the next calls
    // add to that same object.
    body.set(QStringLiteral("a"), 1).set(QStringLiteral("b"), 2).set(QStringLiteral("c"), 3);
    // Replacing b changes its value and even its type but not its place, so the size stays 3.
    body.set(QStringLiteral("b"), "two");
    EXPECT_TRUE(body.isObject());
    EXPECT_TRUE(body.contains(QStringLiteral("b")));
    EXPECT_FALSE(body.contains(QStringLiteral("d")));
    EXPECT_EQ(body.size(), 3);
    EXPECT_EQ(body.toJson(), QByteArray(R"({"a":1,"b":"two","c":3})"));
    EXPECT_EQ(body.value(QStringLiteral("b")), OJson("two"));
    // A missing key reads as null and does not throw, unlike the calls on the wrong kind of value
    // below.
    EXPECT_TRUE(body.value(QStringLiteral("missing")).isNull());

    OJson list;
    list.append(1).append("x");
    EXPECT_TRUE(list.isArray());
    EXPECT_EQ(list.toJson(), QByteArray(R"([1,"x"])"));
    // contains looks for keys, not elements, so it is false although "x" is in the list.
    EXPECT_FALSE(list.contains(QStringLiteral("x")));

    // Only null can change kind. An array given a key, an object given an element and a string
    // given a key all throw, so existing content is not silently replaced.
    EXPECT_THROW(list.set(QStringLiteral("k"), 1), std::logic_error);
    EXPECT_THROW(body.append(1), std::logic_error);
    OJson text("t");
    EXPECT_THROW(text.set(QStringLiteral("k"), 1), std::logic_error);
}

TEST(OrderedJsonTest, ConvertsFromAndToQJsonValue) {
    // The keys are unsorted here, b before a and y before x, so a change of order can be seen in
    // the result.
    const QByteArray source =
        R"({"b":[1,2.5,"s",true,null,{"y":1,"x":2}],"a":{"n":-7},"c":"é","d":1e30})";
    const QJsonObject object = QJsonDocument::fromJson(source).object();
    // A syntax error would leave an empty object, so the test stops before comparing against it.
    ASSERT_FALSE(object.isEmpty());

    // The braces matter: with parentheses this line would declare a function taking a parameter
    // called object.
    const OJson converted(QJsonValue{object});
    ASSERT_TRUE(converted.isObject());
    // QJsonObject's order is sorted, and integers stay integers.
    EXPECT_EQ(converted.toJson(),
              QByteArray(R"({"a":{"n":-7},"b":[1,2.5,"s",true,null,{"x":2,"y":1}],)"
                         "\"c\":\"\xc3\xa9\",\"d\":1e+30}"));
    // QJsonObject comparison looks at content, so this and the next line check the values through
    // both routes, directly and by way of the text.
    EXPECT_EQ(converted.toJsonValue().toObject(), object);
    EXPECT_EQ(QJsonDocument::fromJson(converted.toJson()).object(), object);

    EXPECT_TRUE(OJson(QJsonValue()).isNull());
    // Undefined is not a JSON value, so it becomes null like the real null above.
    EXPECT_TRUE(OJson(QJsonValue(QJsonValue::Undefined)).isNull());
    EXPECT_EQ(OJson(QJsonArray{1, "a"}).toJson(), QByteArray(R"([1,"a"])"));
}

TEST(OrderedJsonTest, ToJsonValueKeepsTypes) {
    // 5000000000 needs more than 32 bits, so narrowing to int anywhere on the way would show.
    const OJson body = OJson::object({{"i", qint64(5000000000)},
                                      {"d", 0.5},
                                      {"s", "x"},
                                      {"l", OJson::array({1, nullptr})},
                                      {"o", OJson::object({{"k", false}})}});
    const QJsonObject object = body.toJsonValue().toObject();
    EXPECT_EQ(object.value("i").toInteger(), 5000000000LL);
    EXPECT_EQ(object.value("d").toDouble(), 0.5);
    EXPECT_EQ(object.value("s").toString(), QStringLiteral("x"));
    EXPECT_EQ(object.value("l").toArray(), (QJsonArray{1, QJsonValue::Null}));
    EXPECT_EQ(object.value("o").toObject().value("k"), QJsonValue(false));
}
