# Puts the empty database into the program folder once: an existing file
# holds the operator's rows and is left alone.
if(NOT EXISTS "${TARGET}")
  get_filename_component(dir "${TARGET}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
  message(STATUS "Created ${TARGET}")
endif()
