@echo off
rem Synchronet on Windows: cleans FILE_ID.DIZ inside an uploaded archive.
rem SCFG, File Options, Testable Files, command line:
rem     C:\QUORVINE\quorvine-sbbs.cmd %f
rem Synchronet deletes an upload whose tester ends with anything but 0, so
rem this always ends with 0: a failed cleaning never costs an upload. What
rem QUORVINE reports goes to quorvine-hook.log in the work directory.
setlocal DisableDelayedExpansion

rem The directory that holds quorvine.cfg and quorvine.bad.
set "QUORVINE_WORK=C:\QUORVINE"

set "QUORVINE=%~dp0quorvine.exe"
set "HOOK_LOG=%QUORVINE_WORK%\quorvine-hook.log"
if "%~1"=="" exit /b 0
"%QUORVINE%" -C "%QUORVINE_WORK%" --quiet --archive "%~1" >>"%HOOK_LOG%" 2>&1
if not errorlevel 1 exit /b 0
>>"%HOOK_LOG%" echo quorvine-sbbs: quorvine ended with status %ERRORLEVEL%: "%~1"
exit /b 0
