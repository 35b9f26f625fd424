# The views: a QML module in a static library (vesk_qml) that the application and the view test
# both link, so the test loads exactly the module the application ships, resources included.
# Included from src/CMakeLists.txt.
file(GLOB VESK_QML_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     ${CMAKE_CURRENT_SOURCE_DIR}/screens/qml/*.qml)
# Flatten the module so every view sits at qrc:/Vesk/<Name>.qml beside the module's qmldir.
foreach(qml IN LISTS VESK_QML_FILES)
  get_filename_component(qml_name ${qml} NAME)
  set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${qml_name})
endforeach()
set_source_files_properties(screens/qml/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
set_source_files_properties(assets/timer.png PROPERTIES QT_RESOURCE_ALIAS assets/timer.png)

# The C++ types the views see live in these libraries: their type information goes to the
# module's type registration, so qmllint checks every binding against them.
qt_extract_metatypes(vesk_page)
qt_extract_metatypes(vesk_screens)

qt_add_library(vesk_qml STATIC)
# The module's own folder ends in its URI, so qmllint finds it beside the others.
qt_add_qml_module(vesk_qml
  URI Vesk
  VERSION 1.0
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Vesk
  # Its C++ types derive from Qt Quick's (the plot's chart is a painted item).
  DEPENDENCIES QtQuick
  QML_FILES ${VESK_QML_FILES}
  SOURCES screens/gui/home_state_type.h screens/gui/main_window.h screens/gui/main_window.cpp
          screens/gui/language.h screens/gui/language.cpp
          screens/gui/plot_chart.h screens/gui/plot_chart.cpp
          screens/gui/sync_plot.h screens/gui/sync_plot.cpp
          screens/gui/follow_source.h
          screens/gui/depth_track.h screens/gui/depth_track.cpp
  RESOURCES assets/timer.png
)
# The English texts: i18n/vesk_en.ts is kept in the repository (the Chinese texts are the
# sources themselves) and made into a .qm by Debian's lrelease at build time, into the module's
# resources at qrc:/Vesk/i18n. `cmake --build build --target update_translations` runs lupdate
# over every source of the application when texts change.
find_program(VESK_LRELEASE NAMES lrelease lrelease-qt6 HINTS /usr/lib/qt6/bin REQUIRED)
find_program(VESK_LUPDATE NAMES lupdate lupdate-qt6 HINTS /usr/lib/qt6/bin)
set(VESK_TS_FILES ${CMAKE_CURRENT_SOURCE_DIR}/i18n/vesk_en.ts)
set(VESK_QM_FILES)
foreach(ts IN LISTS VESK_TS_FILES)
  get_filename_component(ts_name ${ts} NAME_WE)
  set(qm ${CMAKE_CURRENT_BINARY_DIR}/i18n/${ts_name}.qm)
  add_custom_command(OUTPUT ${qm}
    COMMAND ${VESK_LRELEASE} -silent ${ts} -qm ${qm}
    DEPENDS ${ts}
    COMMENT "lrelease ${ts_name}")
  list(APPEND VESK_QM_FILES ${qm})
endforeach()
qt_add_resources(vesk_qml vesk_translations
  PREFIX "/Vesk/i18n"
  BASE ${CMAKE_CURRENT_BINARY_DIR}/i18n
  FILES ${VESK_QM_FILES})
if(VESK_LUPDATE)
  add_custom_target(update_translations
    COMMAND ${VESK_LUPDATE} -silent -locations none -no-obsolete -source-language zh_CN -target-language en
            ${CMAKE_CURRENT_SOURCE_DIR} -ts ${VESK_TS_FILES}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "lupdate: the application's texts into i18n/")
endif()

# The style, its dark theme and colours are set here and nowhere else.
qt_add_resources(vesk_qml vesk_style
  PREFIX "/"
  BASE ${CMAKE_CURRENT_SOURCE_DIR}/shell/app
  FILES shell/app/qtquickcontrols2.conf)
target_include_directories(vesk_qml PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/screens/gui)
target_link_libraries(vesk_qml PUBLIC vesk_page Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2
                               PRIVATE vesk_warnings)

qt_add_executable(vesk shell/app/main.cpp shell/app/command_line.cpp shell/app/command_line.h
                  shell/app/keep_awake.cpp shell/app/keep_awake.h)
target_link_libraries(vesk PRIVATE vesk_qml vesk_qmlplugin Qt6::DBus vesk_warnings)

install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/shell/app/vesk.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/vesk.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
