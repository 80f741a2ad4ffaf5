# The game's data built beside the player, and what `cmake --install` puts where a Linux
# desktop looks for it:
#   bin/talvo-player, bin/talvo-databuilder          the programs
#   share/talvo/Data                                  the game's player data (the player finds
#                                                     it from bin/ without --data)
#   share/applications/com.talvo.woodburning.desktop  the menu entry (Exec: the installed
#                                                     player, --window)
#   share/icons/hicolor/scalable/apps/com.talvo.woodburning.svg   its icon
# Target talvo-game-data writes the data with the data builder into Classes/Data of the
# build folder, where the built player looks for it; the player preset builds it with
# everything else (tests off), other builds when asked.
include(GNUInstallDirs)

if(NOT TARGET talvo-player OR NOT TARGET talvo-databuilder)
    return()
endif()

set(TALVO_GAME_DATA_DIR "${CMAKE_BINARY_DIR}/Classes/Data")
set(talvo_game_data_stamp "${CMAKE_BINARY_DIR}/Classes/Data.built")
# The builder replaces the folder only once every file is written, so a failed build keeps
# the previous data. The sanitizer builds' builder is quiet about the leaks of libraries
# it does not own.
add_custom_command(OUTPUT "${talvo_game_data_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0 "$<TARGET_FILE:talvo-databuilder>" "${TALVO_GAME_DATA_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${talvo_game_data_stamp}"
    DEPENDS talvo-databuilder
    COMMENT "Writing the game's data into ${TALVO_GAME_DATA_DIR}"
    VERBATIM)
if(TALVO_BUILD_TESTS)
    add_custom_target(talvo-game-data DEPENDS "${talvo_game_data_stamp}")
else()
    add_custom_target(talvo-game-data ALL DEPENDS "${talvo_game_data_stamp}")
endif()

set(talvo_desktop_id "com.talvo.woodburning")
install(TARGETS talvo-player talvo-databuilder RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(CODE "
if(NOT EXISTS \"${TALVO_GAME_DATA_DIR}/globalgamemanagers\")
    message(FATAL_ERROR \"The game's data is not built: cmake --build <build folder> --target talvo-game-data\")
endif()")
install(DIRECTORY "${TALVO_GAME_DATA_DIR}" DESTINATION "${CMAKE_INSTALL_DATADIR}/talvo")
install(FILES "${PROJECT_SOURCE_DIR}/Classes/Desktop/woodburning.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "${talvo_desktop_id}.svg")
# The entry names the player where it is installed, which the prefix of the install (not
# of the configure) decides; a path with blanks is quoted as desktop entries want.
install(CODE "
set(talvo_player \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/talvo-player\")
if(talvo_player MATCHES \"[ \\t\\\"]\")
    string(REPLACE \"\\\\\" \"\\\\\\\\\" talvo_player \"\${talvo_player}\")
    string(REPLACE \"\\\"\" \"\\\\\\\"\" talvo_player \"\${talvo_player}\")
    set(talvo_player \"\\\"\${talvo_player}\\\"\")
endif()
file(READ \"${PROJECT_SOURCE_DIR}/Classes/Desktop/woodburning.desktop.in\" talvo_entry)
string(REPLACE \"@TALVO_INSTALLED_PLAYER@\" \"\${talvo_player}\" talvo_entry \"\${talvo_entry}\")
file(WRITE \"${CMAKE_BINARY_DIR}/Classes/Desktop/${talvo_desktop_id}.desktop\" \"\${talvo_entry}\")
file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
     FILES \"${CMAKE_BINARY_DIR}/Classes/Desktop/${talvo_desktop_id}.desktop\")")
