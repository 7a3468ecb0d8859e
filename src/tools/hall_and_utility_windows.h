#pragma once

// Registers the task hall, the provider search, the quotation plug-in and the updater.
void registerHallAndUtilityWindows();
