/*
 * Proves the layer checker by running it on the project's own sources and on small trees planted
 * in temporary folders, then comparing the violations it returns with the expected texts. A
 * planted tree starts out free of violations, so a test adds a file or two and whatever gets
 * reported comes from them. The coroutine cases share a further step that wraps a snippet in a
 * function body, which fixes the line numbers their tables expect. The allowed cases matter as
 * much as the failing ones, since they pin down what the checker may not mistake for a violation.
 */
#include "layer_check.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates missing parent folders and replaces a file that is already there. The ASSERT ends this
// helper alone, so after a failed open the calling test goes on without the file.
void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    // The file is flushed and closed when f goes out of scope, before a caller runs the checker on
    // it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A small tree: core below kit below two features, one of which names the other.
struct PlantedTree {
    // Deletes the folder when the tree is destroyed, so the tree has to live until check has
    // returned.
    QTemporaryDir dir;
    QString manifest() const { return dir.filePath("manifest.txt"); }
    QString src() const { return dir.filePath("src"); }
    PlantedTree()
    {
        // The allowed direction runs from lib_b through lib_a and lib_kit to lib_core; no line
        // names a library the other way.
        write(manifest(), "lib_core core\n"
                          "lib_kit kit lib_core\n"
                          "lib_a features/a lib_kit\n"
                          "lib_b features/b lib_a\n");
        write(src() + "/core/base.h", "#pragma once\n");
        write(src() + "/kit/button.h", "#pragma once\n#include \"core/base.h\"\n");
        write(src() + "/features/a/a.h", "#pragma once\n#include \"kit/button.h\"\n");
        // lib_b names lib_a alone, so core/base.h is allowed through the chain lib_a, lib_kit,
        // lib_core.
        write(src() + "/features/b/b.cpp", "#include \"features/a/a.h\"\n#include \"core/base.h\"\n");
        // Lies in none of the manifest's folders and includes a header the tree does not have;
        // neither may be reported.
        write(src() + "/main.cpp", "#include \"features/b/b.h\"\n");
    }
};

// Plants code as a coroutine's body in kit/flow.cpp (the code's first line is the file's third)
// and expects no violation when expected is empty, else that one.
void expectFlow(const char* code, const QString& expected)
{
    PlantedTree tree;
    write(tree.src() + "/kit/flow.cpp", QByteArray("QCoro::Task<> run()\n{\n") + code + "}\n");
    const layercheck::Report report = layercheck::check(tree.manifest(), tree.src());
    if (expected.isEmpty()) {
        EXPECT_TRUE(report.violations.isEmpty()) << code << report.violations.join('\n').toStdString();
        return;
    }
    // Stops here on any other count, because indexing an empty list below would be out of range.
    ASSERT_EQ(report.violations.size(), 1) << code << report.violations.join('\n').toStdString();
    EXPECT_EQ(report.violations[0], expected) << code;
}

TEST(LayerCheck, PassesOnTheRealTree)
{
    const QString root = testpaths::sourceDir() + "/src";
    // The build has to have written this file before the test runs.
    const QString manifest = testpaths::binaryDir() + "/layer_manifest.txt";
    const layercheck::Report report = layercheck::check(manifest, root);
    // Guards against an empty pass: a manifest whose folders match nothing could also give a
    // report without violations.
    EXPECT_GT(report.filesChecked, 200);
    EXPECT_TRUE(report.violations.isEmpty()) << report.violations.join('\n').toStdString();
}

TEST(LayerCheck, AllowsWhatTheDeclarationsName)
{
    PlantedTree tree;
    const layercheck::Report report = layercheck::check(tree.manifest(), tree.src());
    EXPECT_EQ(report.filesChecked, 4); // main.cpp belongs to no library
    EXPECT_TRUE(report.violations.isEmpty()) << report.violations.join('\n').toStdString();
}

TEST(LayerCheck, FailsOnPlantedWrongWayIncludes)
{
    struct Case {
        // Starts with a slash, since it is appended straight to src().
        const char* file;
        const char* text;
        // Compared as a prefix, so the checker may add more after the included path.
        const char* expected;
    };
    // Covers core reaching up to kit, kit reaching up to a feature, and lib_a using lib_b, the
    // reverse of the declared link. The last one also has blanks around the #, which the
    // preprocessor accepts, so the checker has to see it as well.
    const Case cases[] = {
        {"/core/bad.cpp", "#include \"kit/button.h\"\n", "core/bad.cpp: includes kit/button.h"},
        {"/kit/bad.cpp", "#include \"features/a/a.h\"\n", "kit/bad.cpp: includes features/a/a.h"},
        // a feature uses another only where its declaration names it
        {"/features/a/bad.cpp", "  #  include \"features/b/b.cpp\"\n",
         "features/a/bad.cpp: includes features/b/b.cpp"},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps an earlier bad file from adding to the count.
        PlantedTree tree;
        write(tree.src() + c.file, c.text);
        const layercheck::Report report = layercheck::check(tree.manifest(), tree.src());
        ASSERT_EQ(report.violations.size(), 1) << c.file;
        EXPECT_TRUE(report.violations[0].startsWith(c.expected))
            << report.violations[0].toStdString();
    }
}

TEST(LayerCheck, FailsOnLiteralColoursOutsideTheTheme)
{
    const char* colours[] = {"QColor::fromRgba(0xFF9E9E9E)", "QColor(0x11, 0x22, 0x33)",
                             "QColor(12, 34, 56)", "QColor(\"#EF4444\")",
                             "QColor::fromRgb(255, 0, 0)"};
    for (const char* colour : colours) {
        PlantedTree tree;
        write(tree.src() + "/kit/paint.cpp",
              QByteArray("#include \"core/base.h\"\nconst auto c = ") + colour + ";\n");
        const layercheck::Report report = layercheck::check(tree.manifest(), tree.src());
        ASSERT_EQ(report.violations.size(), 1) << colour;
        EXPECT_EQ(report.violations[0], "kit/paint.cpp:2: literal colour outside the theme");
    }
    PlantedTree tree;
    // The same kind of literal that fails above is allowed here because the file belongs to the
    // theme.
    write(tree.src() + "/core/theme/theme.cpp", "const auto c = QColor::fromRgba(0xFF0A0A0A);\n");
    // Named colours hold no literal value, so they pass outside the theme too.
    write(tree.src() + "/kit/named.cpp", "const QColor c = AppColors::primary; QColor w(Qt::white);\n");
    EXPECT_TRUE(layercheck::check(tree.manifest(), tree.src()).violations.isEmpty());
}

TEST(LayerCheck, FailsOnAClassDefinedInTwoFiles)
{
    PlantedTree tree;
    write(tree.src() + "/kit/form.h", "#pragma once\nstruct Form {\n    int a = 0;\n};\n");
    // The comment and the string both contain text that looks like a definition, yet the count
    // must stay at one. The real definition differs from the one in kit/form.h by its keyword,
    // final and a base class, and still clashes because both are Form at global scope.
    write(tree.src() + "/features/b/form.cpp",
          "#include \"core/base.h\"\n// struct Form { a comment };\n"
          "const char* k = \"struct Form {\";\n"
          "class Form final : public Base {\n    int b = 0;\n};\n");
    const layercheck::Report report = layercheck::check(tree.manifest(), tree.src());
    ASSERT_EQ(report.violations.size(), 1) << report.violations.join('\n').toStdString();
    EXPECT_EQ(report.violations[0], "features/b/form.cpp: class Form is also defined in kit/form.h");

    // Names of their own: a file's helpers, nested and local classes, other namespaces,
    // declarations, enumerations and members defined out of line.
    PlantedTree apart;
    // Form sits in namespace kit here and Row inside Form, so neither takes the global name.
    // Shared is declared without a body, and Mode is an enumeration.
    write(apart.src() + "/kit/form.h",
          "#pragma once\nnamespace kit {\nstruct Form {\n    struct Row { int x; };\n};\n}\n"
          "class Shared;\nenum class Mode { a, b };\n");
    // The digit separator in 60'000 must not be read as the start of a character literal, or the
    // code after it would be misread. Row is a global class here, unlike kit::Form::Row, and its
    // nested Mode does not meet the global one.
    write(apart.src() + "/features/a/form.cpp",
          "#include \"kit/button.h\"\nnamespace {\nstruct Form { int y; };\n}\n"
          "struct kit::Form::Row;\nclass Shared;\nstruct Other::Impl {\n    int z;\n};\n"
          "void f()\n{\n    struct Form { int w; };\n    const auto n = 60'000;\n}\n"
          "struct Row {\n    enum class Mode { c };\n};\n");
    // The raw string holds the opening of a struct Row, which would clash with the global Row in
    // features/a/form.cpp if strings were scanned as code.
    write(apart.src() + "/features/b/form.cpp",
          "#include \"features/a/a.h\"\nnamespace b {\nstruct Form {\n    int v;\n};\n}\n"
          "const char* raw = R\"x(struct Row { )x\";\n");
    const layercheck::Report clean = layercheck::check(apart.manifest(), apart.src());
    EXPECT_TRUE(clean.violations.isEmpty()) << clean.violations.join('\n').toStdString();
}

TEST(LayerCheck, FailsOnWhatGccMiscompilesInACoAwaitStatement)
{
    const char* lambda = "a lambda capturing by value";
    const char* conditional = "a conditional operator";
    struct Case {
        const char* code;
        int line; // in the file, whose third line is the first given; 0: allowed
        const char* what;
    };
    const Case cases[] = {
        {"    const auto r = co_await QtConcurrent::run([path] { return read(path); });\n", 3, lambda},
        {"    if (!co_await send(anchor, [service, body]() -> QCoro::Task<> {\n"
         "            co_await service->create(body);\n"
         "        }))\n        co_return;\n", 3, lambda},
        {"    const bool ok = co_await write(\n        dashboard, [=]() mutable { return go(); });\n", 4, lambda},
        {"    co_await f([&, copy = name] { return copy; }, QStringLiteral(\"x\"));\n", 3, lambda},
        {"    const int n = use([self](int d) { step(self, d); }) + co_await total();\n", 3, lambda},
        {"    co_return co_await [*this]() -> QCoro::Task<int> { co_return 1; }();\n", 3, lambda},
        {"    } else if (co_await again([p] { return p; })) {\n", 3, lambda},
        {"    co_await ops->send(id,\n        text.isEmpty() ? std::nullopt : std::optional<QString>(text));\n", 4, conditional},
        {"    const QJsonArray list = stage ? co_await a(key)\n                                  : co_await b(key);\n", 3,
         conditional},
        {"    co_await (begin ? tour->start() : tour->skip());\n", 3, conditional},
        // named first, by reference, in a statement of their own, or inside the lambda's own body
        {"    const auto job = [path] { return read(path); };\n    co_await QtConcurrent::run(job);\n", 0, ""},
        {"    co_await each([&](int i) { total += i; });\n    co_await g([this, &x] { h(x); });\n", 0, ""},
        {"    connect(b, &QPushButton::clicked, this, [k] { pick(k); });\n    co_await sheet();\n", 0, ""},
        {"    const auto send = [s, id]() -> QCoro::Task<> { co_await s->remove(id); };\n", 0, ""},
        {"    for (int i = 0; i < 3; ++i) {\n        connect(b, &B::c, b, [b, i] { close(b, i); });\n    }\n"
         "    const QVariant v = co_await showSheet(this);\n", 0, ""},
        {"    if (co_await ask()) {\n        later([p] { use(p); }, a ? b : c);\n    }\n", 0, ""},
        {"    const QString shown = name.isEmpty() ? fallback : name;\n    co_await show(shown);\n", 0, ""},
        {"    const int x = table[i](3) + co_await f(); // [p] { } a ? b : c\n"
         "    co_await g(\"[p] { } ?\", '?');\n", 0, ""},
    };
    // A line of 0 turns into an empty text, which expectFlow takes to mean no violation.
    for (const Case& c : cases)
        expectFlow(c.code, c.line ? QString("kit/flow.cpp:%1: %2 in a co_await statement").arg(c.line).arg(c.what)
                                  : QString());
}

TEST(LayerCheck, FailsOnACapturingLambdaCoroutineStartedAndLeft)
{
    struct Case {
        const char* code;
        int line; // in the file, whose third line is the first given; 0: allowed
    };
    const Case cases[] = {
        {"    auto pull = [self]() -> QCoro::Task<> {\n        co_await self->load();\n    };\n"
         "    fireAndForget(pull(), \"[x]\");\n", 3},
        {"    auto run = [this, id](int n) mutable -> QCoro::Task<bool> { co_return co_await go(id, n); };\n"
         "    fireAndForget( run (2), \"[x]\");\n", 3},
        // parameters instead of captures, awaited where it was made, or another lambda started
        {"    auto pull = [](QPointer<Screen> self) -> QCoro::Task<> { co_await self->load(); };\n"
         "    fireAndForget(pull(this), \"[x]\");\n", 0},
        {"    auto ask = [page]() -> QCoro::Task<> { co_await confirm(page); };\n    co_await ask();\n", 0},
        {"    auto a = [page]() -> QCoro::Task<> { co_await confirm(page); };\n"
         "    auto b = [](int n) -> QCoro::Task<> { co_await wait(n); };\n    fireAndForget(b(1), \"[x]\");\n"
         "    co_await a();\n", 0},
    };
    for (const Case& c : cases)
        expectFlow(c.code, c.line ? QString("kit/flow.cpp:%1: a capturing lambda coroutine started by fireAndForget")
                                        .arg(c.line)
                                  : QString());
}

TEST(LayerCheck, AMissingManifestIsAFailure)
{
    QTemporaryDir dir;
    // The folder exists but none.txt was never written. With no libraries known there would be
    // nothing to check, and an empty report would look like a pass.
    const layercheck::Report report = layercheck::check(dir.filePath("none.txt"), dir.path());
    EXPECT_FALSE(report.violations.isEmpty());
}

} // namespace
