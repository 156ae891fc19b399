# Precompiled headers of the test build: the standard library's, Qt's, QCoro's and gtest's
# headers that most files include, parsed once for the libraries and once for the test programs
# instead of again in every batch. Only headers outside the checkout: the project's headers use
# #pragma once, which a header precompiled from another clone's path would not match.
#
# The precompiled file does not depend on the folder it was built in, so the compiler cache hands
# a clone the file another clone built, and the units compiled against it hit too: no time
# stamp, each header's whole text stored in it (a unit compiled against it reads none of them
# from disk, even when the clone that built it is gone), and every path it records under
# /proc/self/cwd, the build folder of whichever compile reads it (the cache hands the compiler
# paths relative to the build folder; they reach the compiler's driver, where the cache rewrites
# them, not -Xclang arguments as in CMake's defaults). Named .ast: the driver takes a ".pch"
# beside an -include'd header for its precompiled form, and would build the file on its own
# old copy.
set(CMAKE_PCH_EXTENSION .ast)
set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -fno-pch-timestamp -Xclang -fmodules-embed-all-files
    -Xclang -emit-pch -include <PCH_HEADER> -x c++-header)
if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    list(PREPEND CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -working-directory /proc/self/cwd)
endif()
set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE>)

set(CORVANTA_PCH_LIBRARY_HEADERS
    <algorithm> <chrono> <cmath> <functional> <memory> <optional> <stdexcept> <utility> <vector>
    <QByteArray> <QDate> <QDateTime> <QDebug> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QJsonValue> <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl>
    <QVariantAnimation> <QAbstractListModel>
    <QColor> <QImage> <QMouseEvent> <QPainter> <QPainterPath> <QPixmap>
    <QAbstractButton> <QComboBox> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QListView>
    <QPlainTextEdit> <QPushButton> <QScrollArea> <QScrollBar> <QStackedWidget>
    <QStyledItemDelegate> <QToolButton> <QVBoxLayout> <QWidget>
    <QCoroTask> <QCoroSignal>)

set(CORVANTA_PCH_TEST_HEADERS ${CORVANTA_PCH_LIBRARY_HEADERS}
    <gtest/gtest.h> <QTest> <QSignalSpy> <QApplication> <QBuffer> <QDir> <QFile>
    <QTemporaryDir> <QRegularExpression>)

# Whether <target> links <wanted>, directly or through the libraries it links.
function(_corvanta_pch_links target wanted out)
    set(${out} FALSE PARENT_SCOPE)
    set(seen "")
    set(todo ${target})
    list(LENGTH todo left)
    while(left GREATER 0)
        list(POP_FRONT todo current)
        list(LENGTH todo left)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(links ${current} LINK_LIBRARIES)
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface)
            if(link STREQUAL wanted)
                set(${out} TRUE PARENT_SCOPE)
                return()
            endif()
            list(APPEND todo ${link})
        endforeach()
        list(LENGTH todo left)
    endwhile()
endfunction()

# The platform library precompiles the libraries' headers, the test support the tests'. Every
# target under <dir> that links the test support compiles against the test support's file, every
# other one that links the platform library against that library's (their flags differ only in
# Qt's QT_<MODULE>_LIB definitions, which the compiler accepts). The libraries below the
# platform (configuration, utilities, models, theme) and the modules opened at run time have none.
function(corvanta_use_shared_pch dir)
    if(dir STREQUAL CMAKE_SOURCE_DIR)
        target_precompile_headers(corvanta_core_platform PRIVATE ${CORVANTA_PCH_LIBRARY_HEADERS})
        if(TARGET corvanta_test_support)
            target_precompile_headers(corvanta_test_support PRIVATE ${CORVANTA_PCH_TEST_HEADERS})
        endif()
    endif()
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$"
           OR target STREQUAL "corvanta_test_support" OR target STREQUAL "corvanta_core_platform")
            continue()
        endif()
        _corvanta_pch_links(${target} corvanta_test_support tests)
        _corvanta_pch_links(${target} corvanta_core_platform platform)
        if(tests)
            target_precompile_headers(${target} REUSE_FROM corvanta_test_support)
        elseif(platform)
            target_precompile_headers(${target} REUSE_FROM corvanta_core_platform)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        corvanta_use_shared_pch("${subdir}")
    endforeach()
endfunction()

# The compiler cache takes a unit compiled against a precompiled file only with these
# sloppinesses (scripts/common.sh sets the same): given here too, a build started by ninja alone
# still uses the cache.
if(CMAKE_CXX_COMPILER_LAUNCHER STREQUAL CCACHE_PROGRAM)
    find_program(CORVANTA_ENV_PROGRAM env)
    if(CORVANTA_ENV_PROGRAM)
        set(CMAKE_CXX_COMPILER_LAUNCHER ${CORVANTA_ENV_PROGRAM}
            CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
            ${CCACHE_PROGRAM})
    endif()
endif()
