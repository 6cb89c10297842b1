#pragma once
// Every record of the service with its codec, for code that needs many of them.

#include "records/autobalance.hpp"
#include "records/codec.hpp"
#include "records/date_time.hpp"
#include "records/diet.hpp"
#include "records/food.hpp"
#include "records/identity.hpp"
#include "records/invitation.hpp"
#include "records/ip_address.hpp"
#include "records/ratio.hpp"
#include "records/recipe.hpp"
#include "records/waitlist.hpp"
