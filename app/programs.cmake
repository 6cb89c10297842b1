# The two programs of the application: `quorvel` (desktop window) and `quorvel-web` (browser
# host). Included from app/CMakeLists.txt. Each links the embedded assets directly so their
# registration is part of the program.
if(TARGET ui_desktop OR TARGET ui_web)
  # Until the application's `App` exists, the programs start a routing-only placeholder root.
  add_library(app_root STATIC src/main/placeholder_app.cpp)
  target_link_libraries(app_root PUBLIC app_core ui)
  quorvel_warnings(app_root)
endif()

if(TARGET ui_desktop)
  add_executable(quorvel src/main/desktop_main.cpp)
  target_link_libraries(quorvel PRIVATE app_root app_assets ui_desktop)
  quorvel_warnings(quorvel)
endif()

if(TARGET ui_web)
  add_executable(quorvel-web src/main/web_main.cpp)
  target_link_libraries(quorvel-web PRIVATE app_root app_assets ui_web)
  quorvel_warnings(quorvel-web)
endif()
