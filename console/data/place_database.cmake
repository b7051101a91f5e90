# Puts a file into the program folder once (the empty database, the default
# report template): an existing one holds the operator's rows or layout and
# is left alone.
if(NOT EXISTS "${TARGET}")
  get_filename_component(dir "${TARGET}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
  message(STATUS "Created ${TARGET}")
endif()
