# The version string, from the one file that holds it.
file(STRINGS ${PROJECT_SOURCE_DIR}/VERSION OV_VERSION LIMIT_COUNT 1)
