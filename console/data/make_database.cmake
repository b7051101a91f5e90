# Makes the empty database TARGET from the schema file SCHEMA with SQLITE3.
# The program seeds the users' password hashes into it, so the file is made
# owner-only before sqlite3 writes to it; sqlite3 keeps an existing file's
# mode and gives its journal the same one. place_database.cmake copies the
# mode along with the file.
set(tmp "${TARGET}.tmp")
file(REMOVE "${tmp}")
file(TOUCH "${tmp}")
file(CHMOD "${tmp}" PERMISSIONS OWNER_READ OWNER_WRITE)
execute_process(COMMAND "${SQLITE3}" -bail "${tmp}" ".read ${SCHEMA}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "sqlite3 could not make ${TARGET} from ${SCHEMA}")
endif()
file(RENAME "${tmp}" "${TARGET}")
