# The GUI executable: QML views over vesk_core. Included from src/CMakeLists.txt.
file(GLOB VESK_QML_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     ${CMAKE_CURRENT_SOURCE_DIR}/screens/qml/*.qml)
file(GLOB VESK_GUI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/shell/gui/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/shell/gui/*.h)

qt_add_executable(vesk shell/main.cpp ${VESK_GUI_SOURCES})
# Flatten the module so every view sits at qrc:/Vesk/<Name>.qml beside the module's qmldir.
foreach(qml IN LISTS VESK_QML_FILES)
  get_filename_component(qml_name ${qml} NAME)
  set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${qml_name})
endforeach()
set_source_files_properties(assets/timer.png PROPERTIES QT_RESOURCE_ALIAS assets/timer.png)
qt_add_qml_module(vesk
  URI Vesk
  VERSION 1.0
  QML_FILES ${VESK_QML_FILES}
  RESOURCES assets/timer.png
)
qt_add_resources(vesk vesk_style
  PREFIX "/"
  BASE ${CMAKE_CURRENT_SOURCE_DIR}/shell/gui
  FILES shell/gui/qtquickcontrols2.conf)
# The type registration includes QML_ELEMENT headers by bare name.
target_include_directories(vesk PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/shell/gui)
target_link_libraries(vesk PRIVATE vesk_core Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::DBus)

install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/shell/gui/vesk.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/vesk.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
