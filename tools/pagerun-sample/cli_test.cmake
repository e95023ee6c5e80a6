# The sample driver: a drawn page opens with the sample definition over an
# installed dictionary set, is written as PBM and handed back with a
# rotation (the block keeps describing the caller's page); a missing page
# makes it fail; an output that is an input or another output is refused.
#   cmake -DTOOL=<pagerun-sample> -DPAGE=<page.tif> -DDICS=<sample set>
#         -DDEF=<definition> -DWORK=<scratch folder> -P cli_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic --page ${PAGE} --source Sample
                        --write-pbm ${WORK}/page.pbm ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Q4vaOpenPage +ok" OR NOT out MATCHES "page: 1654 x 2339 dots, 208 bytes per line, rotation 0, 200 x 200 dpi"
   OR NOT out MATCHES "black pixels: [1-9]" OR NOT EXISTS ${WORK}/page.pbm)
  message(FATAL_ERROR "the drawn page did not open: ${rc}\n${out}\n${err}")
endif()
string(REGEX MATCH "black pixels: [0-9]+" black "${out}")

execute_process(COMMAND ${TOOL} --pbm ${WORK}/page.pbm --rotation 1 ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Q4vaSetPage +ok" OR NOT out MATCHES "page: 1654 x 2339 dots, 208 bytes per line, rotation 1"
   OR NOT out MATCHES "${black}")
  message(FATAL_ERROR "the handed-over page was not set: ${rc}\n${out}\n${err}")
endif()

execute_process(COMMAND ${TOOL} --page ${WORK}/missing.tif ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT out MATCHES "Q4vaOpenPage +failed +code e1922230")
  message(FATAL_ERROR "a missing page did not fail: ${rc}\n${out}\n${err}")
endif()

# A turned, shifted scan of the sheet aligns to the form by its edges, and
# the working page is written with the converted reading rectangles.
execute_process(COMMAND ${PAGE_TOOL} ${WORK}/scan.tif --scan 63 0.8 12 -9
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the scan was not drawn: ${rc}\n${out}\n${err}")
endif()
execute_process(COMMAND ${TOOL} --page ${WORK}/scan.tif --align ${WORK}/aligned.png ${EDGE_DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "method: 2 \\(sheet edges\\)" OR NOT out MATCHES "align +ok +code 00000000"
   OR NOT out MATCHES "edge record, page: scale" OR NOT out MATCHES "reading rectangles drawn: 11"
   OR NOT EXISTS ${WORK}/aligned.png)
  message(FATAL_ERROR "the scan did not align: ${rc}\n${out}\n${err}")
endif()

# The empty result of the sample form, in a registry of the test's own that
# holds the code kind. Its BMP image field carries an empty SRC, which the
# review side's parser refuses at that field's line.
set(ENV{QUORREL_REGISTRY} ${WORK}/registry)
execute_process(COMMAND ${REG} set "HKLM\\SOFTWARE\\Korvant\\Quorrel\\OUTPUT" KindOfCode dword 32
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the code kind was not set: ${rc}\n${out}\n${err}")
endif()
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic2 --page ${PAGE} --template ${WORK}/template.txt ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${WORK}/template.txt template)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Q4vaMakeTemplate +ok +code 00000000" OR NOT out MATCHES "parsed: -[0-9]+ at line"
   OR NOT template MATCHES "TYPE=IMAGE IMG_TYPE=BMP STATUS=OK SRC=\"\">")
  message(FATAL_ERROR "the template was not written: ${rc}\n${out}\n${err}")
endif()

# An output that is one of the run's inputs (under any name: a symbolic or a
# hard link), or that is the same file as another output (one not made yet
# included), is refused with status 2 before anything is written: no file
# of the run's folder changes, the settings store included. Each case runs
# in a fresh folder: the page, two definitions with the files they name
# beside them (one form matched, one aligned by its edges), links to them, a
# copy of the dictionary set to install and one without a member, and the
# settings above (the code kind) with that set installed into the folder by
# a run, so recognition opens its members there (and a printed-kanji member
# beside them), and a link to the settings store.
set(S ${WORK}/same)
set(seed ${WORK}/same-seed)
get_filename_component(def_folder ${DEF} DIRECTORY)
file(REMOVE_RECURSE ${S} ${seed})
file(COPY ${WORK}/registry DESTINATION ${S})
set(ENV{QUORREL_REGISTRY} ${S}/registry)
execute_process(COMMAND ${TOOL} --install ${DICS} ${S}/installed --page ${PAGE} ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${S}/installed/LEXDICT1.dic)
  message(FATAL_ERROR "the set was not installed for the cases: ${rc}\n${out}\n${err}")
endif()
file(COPY ${S}/installed ${S}/registry DESTINATION ${seed})
# The printed-kanji member an install of a trained set leaves beside the
# members (the sample set has none): recognition opens it from there.
file(WRITE ${seed}/installed/INKKANJI.dic "printed-kanji member of an earlier install\n")
# The restricted-vocabulary recogniser's ini in the settings folder, naming a
# name dictionary of the folder: opening recognition maps it.
file(WRITE ${seed}/registry/Opalith.ini "[TDIC]\nDICN=${S}/names.dic\n")
function(make_folder)
  file(REMOVE_RECURSE ${S})
  file(MAKE_DIRECTORY ${S}/set)
  file(COPY ${DEF} ${def_folder}/invoice.skl ${EDGE_DEF} ${def_folder}/invoice-edges.skl ${PAGE} ${WORK}/scan.tif
       DESTINATION ${S})
  file(COPY_FILE ${PAGE} ${S}/invoice-edges.tif)
  file(COPY ${DICS}/ DESTINATION ${S}/set)
  file(COPY ${DICS}/ DESTINATION ${S}/partial PATTERN LEXDICK3.dic EXCLUDE)
  file(COPY ${seed}/installed ${seed}/registry DESTINATION ${S})
  file(WRITE ${S}/names.dic "name dictionary\n")
  file(CREATE_LINK ${S}/invoice.def ${S}/def-link SYMBOLIC)
  file(CREATE_LINK ${S}/invoice.def ${S}/def-hard)
  file(CREATE_LINK ${S}/new.txt ${S}/new-link SYMBOLIC)
  file(CREATE_LINK ${S}/registry/HKEY_LOCAL_MACHINE.reg ${S}/settings-link SYMBOLIC)
endfunction()
# The settings store as its writer names it: the folder's real path.
file(REAL_PATH ${S}/registry store)
file(REAL_PATH ${S} S_real)
# Each case: a name, the arguments ("^"-separated) and the message.
set(cases
  "the result text over its definition"
  "--brief^--page^${S}/invoice.tif^--recognise^${S}/invoice.def^${S}/invoice.def"
  "output ${S}/invoice.def is the input ${S}/invoice.def"

  "the result text and its drawing in one new file"
  "--page^${S}/invoice.tif^--recognise^${S}/new.txt^--png^${S}/new.txt^${S}/invoice.def"
  "output ${S}/new.txt is also the output ${S}/new.txt"

  "the page as PBM and the template in one new file"
  "--page^${S}/invoice.tif^--write-pbm^${S}/new.txt^--template^${S}/new.txt^${S}/invoice.def"
  "output ${S}/new.txt is also the output ${S}/new.txt"

  "the template through a link to the PBM not made yet"
  "--page^${S}/invoice.tif^--write-pbm^${S}/new.txt^--template^${S}/new-link^${S}/invoice.def"
  "output ${S}/new-link is also the output ${S}/new.txt"

  "the template over the definition's symbolic link"
  "--page^${S}/invoice.tif^--template^${S}/def-link^${S}/invoice.def"
  "output ${S}/def-link is the input ${S}/invoice.def"

  "the page as PBM over the definition's hard link"
  "--page^${S}/invoice.tif^--write-pbm^${S}/def-hard^${S}/invoice.def"
  "output ${S}/def-hard is the input ${S}/invoice.def"

  "the aligned page over the definition's matching dictionary"
  "--page^${S}/invoice.tif^--align^${S}/invoice.skl^${S}/invoice.def"
  "output ${S}/invoice.skl is the input ${S}/invoice.skl"

  "the install into its own set folder"
  "--install^${S}/set^${S}/set^--page^${S}/invoice.tif^${S}/invoice.def"
  "output ${S}/set is the input ${S}/set"

  "the template over a member the install writes"
  "--install^${S}/set^${S}/dic^--page^${S}/invoice.tif^--template^${S}/dic/LEXDICT1.dic^${S}/invoice.def"
  "output ${S}/dic/LEXDICT1.dic is also the output ${S}/dic/LEXDICT1.dic"

  "the page as PBM over a member of the set"
  "--install^${S}/set^${S}/dic^--page^${S}/invoice.tif^--write-pbm^${S}/set/LEXDICT1.dic^${S}/invoice.def"
  "output ${S}/set/LEXDICT1.dic is the input ${S}/set/LEXDICT1.dic"

  "the aligned page over the matching dictionary, an install asked for"
  "--install^${S}/set^${S}/dic^--page^${S}/invoice.tif^--align^${S}/invoice.skl^${S}/invoice.def"
  "output ${S}/invoice.skl is the input ${S}/invoice.skl"

  "the aligned page over the dictionary of a form aligned by its edges"
  "--page^${S}/scan.tif^--align^${S}/invoice-edges.skl^${S}/invoice-edges.def"
  "output ${S}/invoice-edges.skl is the input ${S}/invoice-edges.skl"

  "the template over the form image a definition names"
  "--page^${S}/scan.tif^--template^${S}/invoice-edges.tif^${S}/invoice-edges.def"
  "output ${S}/invoice-edges.tif is the input ${S}/invoice-edges.tif"

  "the page as PBM over a member of the installed set"
  "--page^${S}/invoice.tif^--write-pbm^${S}/installed/LEXDICT1.dic^${S}/invoice.def"
  "output ${S}/installed/LEXDICT1.dic is the input ${S}/installed/LEXDICT1.dic"

  "the page as PBM over a member that a set without it, installed in its place, leaves in use"
  "--install^${S}/partial^${S}/installed^--page^${S}/invoice.tif^--write-pbm^${S}/installed/LEXDICK3.dic^${S}/invoice.def"
  "output ${S}/installed/LEXDICK3.dic is the input ${S}/installed/LEXDICK3.dic"

  "the page as PBM where a member that a set without it, installed into a new folder, is opened from"
  "--install^${S}/partial^${S}/new^--page^${S}/invoice.tif^--write-pbm^${S}/new/LEXDICK3.dic^${S}/invoice.def"
  "output ${S}/new/LEXDICK3.dic is the input ${S}/new/LEXDICK3.dic"

  "the page as PBM over a member the install writes into a folder spelt with backslashes"
  "--install^${S}/set^${S}\\dic^--page^${S}/invoice.tif^--write-pbm^${S}/dic/LEXDICT1.dic^${S}/invoice.def"
  "output ${S}/dic/LEXDICT1.dic is also the output ${S}/dic/LEXDICT1.dic"

  "the page as PBM over a member of a set folder spelt with backslashes"
  "--install^${S}\\set^${S}/dic^--page^${S}/invoice.tif^--write-pbm^${S}/set/LEXDICT1.dic^${S}/invoice.def"
  "output ${S}/set/LEXDICT1.dic is the input ${S}/set/LEXDICT1.dic"

  "the page as PBM over the printed-kanji member the set installed in its place leaves in use"
  "--install^${S}/set^${S}/installed^--page^${S}/invoice.tif^--write-pbm^${S}/installed/INKKANJI.dic^${S}/invoice.def"
  "output ${S}/installed/INKKANJI.dic is the input ${S}/installed/INKKANJI.dic"

  "the result text over the machine's settings"
  "--page^${S}/invoice.tif^--recognise^${S}/registry/HKEY_LOCAL_MACHINE.reg^${S}/invoice.def"
  "output ${S}/registry/HKEY_LOCAL_MACHINE.reg is the input ${store}/HKEY_LOCAL_MACHINE.reg"

  "the drawing of the result over the user's settings"
  "--page^${S}/invoice.tif^--recognise^${S}/new.txt^--png^${S}/registry/HKEY_CURRENT_USER.reg^${S}/invoice.def"
  "output ${S}/registry/HKEY_CURRENT_USER.reg is the input ${store}/HKEY_CURRENT_USER.reg"

  "the page as PBM over the user's settings, spelt another way"
  "--page^${S}/invoice.tif^--write-pbm^${S}/installed/../registry/./HKEY_CURRENT_USER.reg^${S}/invoice.def"
  "output ${S}/installed/../registry/./HKEY_CURRENT_USER.reg is the input ${store}/HKEY_CURRENT_USER.reg"

  "the template through a link to the machine's settings"
  "--page^${S}/invoice.tif^--template^${S}/settings-link^${S}/invoice.def"
  "output ${S}/settings-link is the input ${store}/HKEY_LOCAL_MACHINE.reg"

  "the result text over the restricted-vocabulary recogniser's ini"
  "--page^${S}/invoice.tif^--recognise^${S}/registry/Opalith.ini^${S}/invoice.def"
  "output ${S}/registry/Opalith.ini is the input ${store}/Opalith.ini"

  "the page as PBM over a dictionary that ini names"
  "--page^${S}/invoice.tif^--write-pbm^${S}/names.dic^${S}/invoice.def"
  "output ${S}/names.dic is the input ${S_real}/names.dic"
)

# Every file below the folder with its content (a link with its target).
function(folder_state out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${S}/*)
  set(state "")
  foreach(e IN LISTS entries)
    if(IS_SYMLINK ${e})
      file(READ_SYMLINK ${e} target)
      string(APPEND state "${e} -> ${target}\n")
    elseif(IS_DIRECTORY ${e})
      string(APPEND state "${e}/\n")
    else()
      file(SHA256 ${e} sum)
      string(APPEND state "${e} ${sum}\n")
    endif()
  endforeach()
  set(${out} "${state}" PARENT_SCOPE)
endfunction()

list(LENGTH cases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR a "${i} + 1")
  math(EXPR m "${i} + 2")
  list(GET cases ${i} name)
  list(GET cases ${a} arguments)
  list(GET cases ${m} message)
  string(REPLACE "^" ";" arguments "${arguments}")
  make_folder()
  folder_state(before)
  execute_process(COMMAND ${TOOL} ${arguments} TIMEOUT 120 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${err}" "pagerun-sample: ${message}; refused, nothing written\n" at)
  folder_state(after)
  if(NOT rc STREQUAL "2" OR at EQUAL -1 OR NOT after STREQUAL before)
    message(SEND_ERROR "${name}: status ${rc}\n${out}${err}\nthe folder before:\n${before}and after:\n${after}")
  endif()
endforeach()
