# The two programs of the application: `quorvel` (desktop window) and `quorvel-web` (browser
# host). Included from app/CMakeLists.txt. Each links the embedded assets directly so their
# registration is part of the program.
if(TARGET ui_desktop)
  add_executable(quorvel src/main/desktop_main.cpp)
  target_link_libraries(quorvel PRIVATE app_ui app_assets ui_desktop)
  target_compile_definitions(quorvel PRIVATE QUORVEL_VERSION="${PROJECT_VERSION}")
  quorvel_warnings(quorvel)
endif()

if(TARGET ui_web)
  add_executable(quorvel-web src/main/web_main.cpp)
  target_link_libraries(quorvel-web PRIVATE app_ui app_assets ui_web)
  quorvel_warnings(quorvel-web)
endif()
