# `cmake --install`: the program as an install folder, and its place on the desktop.
#   component "bundle":  PREFIX/lib/Tuvela.app with bin/tuvela, lib/speech (the speech toolkit and
#                        the voice-activity model, taken from .deps/npm when scripts/deps.sh put
#                        them there) and info.json with the project's version. Its signed file
#                        list is written afterwards, by the release tool (scripts/install.sh).
#   component "desktop": the launcher PREFIX/bin/tuvela, the desktop entry, the icons in the
#                        hicolor theme and the AppStream metainfo, all from data/, under the data
#                        folder TUVELA_DATA_HOME names at install time (PREFIX/share without it).
set(TUVELA_BUNDLE_DIR "lib/Tuvela.app" CACHE STRING "The install folder, under the install prefix")

configure_file(${PROJECT_SOURCE_DIR}/data/info.json.in ${PROJECT_BINARY_DIR}/info.json @ONLY)
install(TARGETS tuvela RUNTIME DESTINATION ${TUVELA_BUNDLE_DIR}/bin COMPONENT bundle)
install(FILES ${PROJECT_BINARY_DIR}/info.json DESTINATION ${TUVELA_BUNDLE_DIR} COMPONENT bundle)
set(speech ${PROJECT_SOURCE_DIR}/.deps/npm)
install(FILES ${speech}/node_modules/sherpa-onnx-linux-x64/libsherpa-onnx-c-api.so
              ${speech}/node_modules/sherpa-onnx-linux-x64/libonnxruntime.so
              ${speech}/silero_vad.onnx
        DESTINATION ${TUVELA_BUNDLE_DIR}/lib/speech COMPONENT bundle OPTIONAL)

install(CODE "set(TUVELA_DATA \"${PROJECT_SOURCE_DIR}/data\")
set(TUVELA_BUNDLE_DIR \"${TUVELA_BUNDLE_DIR}\")" COMPONENT desktop)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallDesktop.cmake COMPONENT desktop)
