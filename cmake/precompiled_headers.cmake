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
# them, not -Xclang arguments as in CMake's defaults). Named .clang.pch: the driver takes a
# "<header>.pch" beside an -include'd header for its precompiled form, and would build the file
# on its own old copy; the cache knows a precompiled file by its last extension.
set(CMAKE_PCH_EXTENSION .clang.pch)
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

# What <target> compiles with from outside the project (Qt, QCoro, gtest; the project's shared
# settings and Qt Test's headers count as outside): its own links and, through the project's
# libraries among them, what those hand on to their users.
function(_corvanta_pch_outside_links target out)
    set(found "")
    set(seen "")
    set(todo ${target})
    list(LENGTH todo left)
    while(left GREATER 0)
        list(POP_FRONT todo current)
        list(LENGTH todo left)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(current MATCHES "^corvanta_" AND TARGET ${current}
           AND NOT current MATCHES "^corvanta_(options|qttest)$")
            # The target's own links, then what its libraries hand on to their users.
            if(current STREQUAL target)
                get_target_property(links ${current} LINK_LIBRARIES)
            else()
                get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
            endif()
            foreach(link IN LISTS links)
                if(NOT link MATCHES "-NOTFOUND$" AND NOT link MATCHES "^\\$<LINK_ONLY:")
                    list(APPEND todo ${link})
                endif()
            endforeach()
            list(LENGTH todo left)
        elseif(NOT current STREQUAL target)
            list(APPEND found ${current})
        endif()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# corvanta_pch(<name> <flags from> <headers...>): a target of its own that only precompiles the
# headers, with the flags of <flags from>'s users. The cache hashed a unit's precompiled file
# (35-50 MB) at every lookup (86 ms instead of 21 ms for a test batch's hit): it reads a checksum
# beside the file instead (CCACHE_PCH_EXTSUM, below), written after the file and before any unit
# compiled against it. Only the target's own empty source may be looked up before the checksum
# exists (it cannot wait for it: the checksum waits for the target's order).
function(corvanta_pch name from)
    set(anchor "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    file(CONFIGURE OUTPUT "${anchor}" CONTENT "// The precompiled headers' target: no code of its own.\n")
    add_library(${name} OBJECT "${anchor}")
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
    # The flags come from what <flags from> links outside the project (Qt, QCoro, gtest): linking
    # <flags from> itself would make it wait for the target that precompiles its headers.
    _corvanta_pch_outside_links(${from} links)
    target_link_libraries(${name} PRIVATE ${links})
    target_precompile_headers(${name} PRIVATE ${ARGN})
    set(file "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx${CMAKE_PCH_EXTENSION}")
    add_custom_command(OUTPUT "${file}.sum"
        COMMAND sha256sum < "${file}" > "${file}.sum"
        DEPENDS "${file}")
    add_custom_target(${name}_sum DEPENDS "${file}.sum")
endfunction()

# Every target under <dir> that links the test support compiles against the tests' precompiled
# file, every other one that links the platform library against the libraries' (their flags
# differ only in Qt's QT_<MODULE>_LIB definitions, which the compiler accepts). The libraries
# below the platform (configuration, utilities, models, theme) and the modules opened at run time
# have none.
function(corvanta_use_shared_pch dir)
    corvanta_all_targets(targets "${dir}")
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$"
           OR target MATCHES "^corvanta_pch_")
            continue()
        endif()
        set(pch "")
        if(target STREQUAL "corvanta_test_support")
            set(pch corvanta_pch_tests)
        elseif(target STREQUAL "corvanta_core_platform")
            set(pch corvanta_pch_libraries)
        else()
            _corvanta_pch_links(${target} corvanta_test_support tests)
            _corvanta_pch_links(${target} corvanta_core_platform platform)
            if(tests)
                set(pch corvanta_pch_tests)
            elseif(platform)
                set(pch corvanta_pch_libraries)
            endif()
        endif()
        if(pch AND TARGET ${pch})
            target_precompile_headers(${target} REUSE_FROM ${pch})
            add_dependencies(${target} ${pch}_sum)
        endif()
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
            CCACHE_PCH_EXTSUM=1 ${CCACHE_PROGRAM})
    endif()
endif()
