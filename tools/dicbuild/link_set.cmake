# Makes TO hold a link to every file of the trained set in FROM, so a build
# tree that does not train reads the set another tree trained. Files that
# every tree makes for itself in the same folder (the address dictionaries
# and the ini naming them by this tree's paths) are left alone.
#   cmake -DFROM=<trained dict/> -DTO=<this tree's dict/> -P link_set.cmake
cmake_minimum_required(VERSION 3.20)
set(own ADDRDIC.dic ZIPDIC.dic Opalith.ini ADDRDIC.dic.copyright)
if(NOT EXISTS ${FROM}/LEXDICP1.ipl)
  message(FATAL_ERROR "${FROM} holds no trained set (LEXDICP1.ipl is missing)")
endif()
file(MAKE_DIRECTORY ${TO})
file(GLOB members RELATIVE ${FROM} ${FROM}/*)
foreach(name IN LISTS members)
  if(IS_DIRECTORY ${FROM}/${name} OR name IN_LIST own)
    continue()
  endif()
  if(IS_SYMLINK ${TO}/${name})
    file(READ_SYMLINK ${TO}/${name} target)
    if(target STREQUAL ${FROM}/${name})
      continue()
    endif()
  endif()
  file(REMOVE ${TO}/${name})
  file(CREATE_LINK ${FROM}/${name} ${TO}/${name} SYMBOLIC)
endforeach()
