# Every text of the application has its English translation, and the English file holds no text
# the sources no longer have: lupdate over the sources into a copy of i18n/vesk_en.ts must leave
# nothing unfinished or vanished. Run with -DLUPDATE=… -DSRC=<src folder> -DWORK=<scratch folder>.
file(MAKE_DIRECTORY ${WORK})
configure_file(${SRC}/i18n/vesk_en.ts ${WORK}/vesk_en.ts COPYONLY)
execute_process(
  COMMAND ${LUPDATE} -silent -locations none -source-language zh_CN -target-language en ${SRC}
          -ts ${WORK}/vesk_en.ts
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed: ${status}")
endif()
file(STRINGS ${WORK}/vesk_en.ts lines ENCODING UTF-8)
set(context "")
set(source "")
set(missing "")
foreach(line IN LISTS lines)
  if(line MATCHES "<name>(.*)</name>")
    set(context "${CMAKE_MATCH_1}")
  elseif(line MATCHES "<source>(.*)</source>")
    set(source "${CMAKE_MATCH_1}")
  elseif(line MATCHES "<source>(.*)")
    set(source "${CMAKE_MATCH_1}…")
  elseif(line MATCHES "type=\"(unfinished|vanished|obsolete)\"")
    string(APPEND missing "\n  ${CMAKE_MATCH_1}: ${context}: ${source}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "i18n/vesk_en.ts is not up to date with the sources (cmake --build <build> "
                      "--target update_translations, then translate):${missing}")
endif()
