@echo off
rem Copies every batch file of this folder to the backup folder.
for %%f in (*.bat) do copy %%f backup\
