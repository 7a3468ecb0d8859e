#pragma once

// The services, customers and transactions windows: their registration and their globals' reset.
void registerListWindows();
void resetListWindowsGlobals();
