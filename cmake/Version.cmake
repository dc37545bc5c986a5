# The version record is generated from git at every build, so a rebuild after
# a commit or an edit carries the right revision and dirty flag.
set(LUMEN_VERSION_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_target(lumen_version
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DOUTPUT=${LUMEN_VERSION_DIR}/version_record.h
    -DFALLBACK_TAG=v${PROJECT_VERSION}
    -P ${PROJECT_SOURCE_DIR}/cmake/WriteVersion.cmake
  BYPRODUCTS ${LUMEN_VERSION_DIR}/version_record.h
  COMMENT "Writing the version record"
  VERBATIM)
