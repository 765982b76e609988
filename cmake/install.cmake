# What `cmake --install` puts under its prefix: the program, its figure
# module in the program's library folder (driver/CMakeLists.txt), the
# libraries of the analysis with their headers under include/vortamel/, and
# the CMake package Vortamel (cmake/VortamelConfig.cmake.in).
include(CMakePackageConfigHelpers)
set(VORTAMEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vortamel)

foreach(lib core io readers report version)
  set_target_properties(vortamel_${lib} PROPERTIES EXPORT_NAME ${lib})
endforeach()
install(TARGETS vortamel_core vortamel_io vortamel_readers vortamel_report vortamel_version EXPORT VortamelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(folder ${VORTAMEL_HEADER_FOLDERS})
  install(DIRECTORY ${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vortamel/${folder} FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/generated/vortamel/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vortamel)

install(EXPORT VortamelTargets NAMESPACE Vortamel:: DESTINATION ${VORTAMEL_CMAKE_DIR})
configure_package_config_file(cmake/VortamelConfig.cmake.in ${PROJECT_BINARY_DIR}/VortamelConfig.cmake
                              INSTALL_DESTINATION ${VORTAMEL_CMAKE_DIR})
# A 0.x version promises no more than its minor version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VortamelConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VortamelConfig.cmake ${PROJECT_BINARY_DIR}/VortamelConfigVersion.cmake
        DESTINATION ${VORTAMEL_CMAKE_DIR})

if(TARGET vortamel)
  install(TARGETS vortamel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS vortamel_figure_module LIBRARY DESTINATION ${VORTAMEL_MODULE_DIR})
endif()
